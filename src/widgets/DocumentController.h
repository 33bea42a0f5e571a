#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class Document;
class RecoverySession;
class QMenu;
class QWidget;

// The application's list of open documents: creates them through a
// factory, opens files, gives every document window its File menu, closes
// documents and asks about unsaved changes on quit. It keeps the recent
// documents and volumes and the last closed window's placement in
// RememberedState::shared(). Each document it holds keeps its recovery file
// in the controller's RecoverySession, when it has one.
class DocumentController : public QObject {
    Q_OBJECT

public:
    using Factory = std::function<std::unique_ptr<Document>()>;

    // Tells a volume file from a document by its path.
    using VolumePredicate = std::function<bool(const QString& path)>;

    explicit DocumentController(Factory factory);
    ~DocumentController() override;

    // The paths that open as a volume shown in a document rather than as a
    // document; without a predicate every path is a document.
    void setVolumePredicate(VolumePredicate isVolume) { isVolume_ = std::move(isVolume); }

    // Where the documents keep their recovery files (not owned; it outlives
    // the controller); nullptr, the default, keeps none. Set before the first
    // document.
    void setRecoverySession(RecoverySession* session) { recovery_ = session; }
    RecoverySession* recoverySession() const { return recovery_; }

    Document* newDocument();
    // A document from the factory, not yet shown: read it, then add it.
    std::unique_ptr<Document> makeDocument() const { return factory_(); }
    // Shows a document made by makeDocument and read (a restored one), as an
    // opened document is shown.
    Document* addDocument(std::unique_ptr<Document> document) { return adopt(std::move(document)); }
    // Shows the open dialog and opens every chosen file.
    void openDocument();
    // Opens a file as a document and shows its window; a file already open
    // brings its window to the front. When the only window is an untouched
    // new document, the opened one takes its place. Shows an alert and
    // returns nullptr when the file is not a document.
    Document* openDocumentAtPath(const QString& path);
    // What the desktop hands over (the command line, a drop, Open…): a
    // document opens as openDocumentAtPath does; a volume is shown in a new
    // untitled document, or in the untouched one the application started
    // with.
    Document* openPath(const QString& path);
    // Closes a document after asking about unsaved changes; false if the
    // user cancelled.
    bool closeDocument(Document* document);
    // Asks for every edited document in turn; false (and nothing closed
    // after the cancelled one) when the user cancels.
    bool closeAll();
    // closeAll(), then ends the event loop.
    void quit();

    const std::vector<std::unique_ptr<Document>>& documents() const { return documents_; }

    // The File menu for a document window.
    QMenu* makeFileMenu(Document* document, QWidget* parent);
    // File > Open Recent as it is now: the remembered documents and volumes,
    // newest first, each opening as openPath does (those no longer there
    // disabled), then Clear Menu. The menu refills itself when shown.
    void fillRecentMenu(QMenu* menu);

Q_SIGNALS:
    // The last open document was closed: the application ends (the usual
    // behaviour on this desktop).
    void lastDocumentClosed();

public:
    // Hooks a window's close button to closeDocument, and takes the files
    // dropped on a window: the first volume into that window's document,
    // everything else as openPath does.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Document* adopt(std::unique_ptr<Document> document);
    void forget(Document* document);
    Document* documentOf(const QObject* window) const;
    Document* untouchedStartDocument() const;
    void openDropped(Document* target, const QStringList& paths);
    static void rememberPlacement(const QWidget* window);

    Factory factory_;
    VolumePredicate isVolume_;
    RecoverySession* recovery_ = nullptr;
    std::vector<std::unique_ptr<Document>> documents_;
    bool quitting_ = false;
};
