#include "NotificationCenter.h"

#include <algorithm>

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(const void* observer, const QString& name, Handler handler)
{
    registrations_.push_back({observer, name, std::move(handler), nextId_++});
}

void NotificationCenter::removeObserver(const void* observer, const QString& name)
{
    std::erase_if(registrations_, [&](const Registration& r) {
        return r.observer == observer && (name.isEmpty() || r.name == name);
    });
}

void NotificationCenter::post(const QString& name, const void* object)
{
    // Handlers may add or remove registrations (a document closing while it
    // is notified), so walk a snapshot of ids and look each one up again.
    std::vector<unsigned long long> ids;
    for (const Registration& r : registrations_)
        if (r.name == name)
            ids.push_back(r.id);
    const Notification notification{name, object};
    for (unsigned long long id : ids) {
        const auto it = std::find_if(registrations_.begin(), registrations_.end(),
                                     [id](const Registration& r) { return r.id == id; });
        if (it == registrations_.end())
            continue;
        const Handler handler = it->handler; // the registration may go away while it runs
        handler(notification);
    }
}

int NotificationCenter::observerCount(const QString& name) const
{
    return int(std::count_if(registrations_.begin(), registrations_.end(),
                             [&](const Registration& r) { return r.name == name; }));
}
