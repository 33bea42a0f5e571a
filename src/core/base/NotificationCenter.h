#pragma once

#include <QString>
#include <functional>
#include <vector>

// A posted notification: its name and the object that posted it (non-owning,
// used only for identity).
struct Notification {
    QString name;
    const void* object = nullptr;
};

// The process-wide notification hub. Delivery is synchronous, on the posting
// thread, to every observer registered for the name when the post begins;
// an observer removed during a delivery is not called afterwards.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // Registers `handler` for notifications named `name` from any sender.
    // `observer` identifies the registration for removal.
    void addObserver(const void* observer, const QString& name, Handler handler);

    // Removes every registration of `observer` (for `name` only, if given).
    void removeObserver(const void* observer, const QString& name = QString());

    void post(const QString& name, const void* object);

    int observerCount(const QString& name) const;

private:
    struct Registration {
        const void* observer;
        QString name;
        Handler handler;
        unsigned long long id;
    };

    std::vector<Registration> registrations_;
    unsigned long long nextId_ = 1;
};
