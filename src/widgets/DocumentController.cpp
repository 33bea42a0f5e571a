#include "DocumentController.h"

#include "Document.h"
#include "DocumentError.h"
#include "DocumentPrompts.h"
#include "RememberedState.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <algorithm>

DocumentController::DocumentController(Factory factory) : factory_(std::move(factory)) {}

DocumentController::~DocumentController()
{
    // Windows go before their documents' remaining state.
    for (auto& document : documents_)
        if (QWidget* w = document->window())
            w->removeEventFilter(this);
}

Document* DocumentController::adopt(std::unique_ptr<Document> document)
{
    Document* d = document.get();
    for (auto& other : documents_)
        other->anotherDocumentOpened();
    documents_.push_back(std::move(document));
    d->setRecoverySession(recovery_);
    connect(d, &Document::saved, this,
            [d] { RememberedState::shared().addRecentPath(d->filePath()); });
    d->makeWindow();
    d->updateWindowTitle();
    if (auto* mainWindow = qobject_cast<QMainWindow*>(d->window())) {
        QMenuBar* bar = mainWindow->menuBar();
        QAction* first = bar->actions().isEmpty() ? nullptr : bar->actions().first();
        bar->insertMenu(first, makeFileMenu(d, mainWindow));
    }
    if (QWidget* w = d->window()) {
        w->installEventFilter(this);
        w->setAcceptDrops(true);
        w->show();
        // A new or opened document comes to the front, where the user looks.
        w->raise();
        w->activateWindow();
    }
    return d;
}

Document* DocumentController::newDocument()
{
    return adopt(factory_());
}

void DocumentController::openDocument()
{
    QWidget* active = nullptr;
    for (const QString& path : DocumentPrompts::current().chooseOpenPaths(active))
        openPath(path);
}

Document* DocumentController::untouchedStartDocument() const
{
    return documents_.size() == 1 && documents_.front()->isUntouched() ? documents_.front().get()
                                                                       : nullptr;
}

Document* DocumentController::openPath(const QString& path)
{
    if (!isVolume_ || !isVolume_(path))
        return openDocumentAtPath(path);
    Document* document = untouchedStartDocument();
    if (!document)
        document = newDocument();
    document->openVolumeFile(QFileInfo(path).absoluteFilePath());
    return document;
}

Document* DocumentController::openDocumentAtPath(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    for (auto& document : documents_) {
        if (document->filePath() == absolute) {
            if (QWidget* w = document->window()) {
                w->raise();
                w->activateWindow();
            }
            RememberedState::shared().addRecentPath(absolute);
            return document.get();
        }
    }
    std::unique_ptr<Document> document = factory_();
    DocumentError error;
    if (!document->readFromFile(absolute, &error)) {
        DocumentPrompts::current().showError(nullptr, error.description,
                                             Document::explainReadFailure(absolute, error));
        return nullptr;
    }
    RememberedState::shared().addRecentPath(absolute);
    Document* replaced = untouchedStartDocument();
    Document* opened = adopt(std::move(document));
    // The window the application started with gives way; nothing in it was
    // the user's.
    if (replaced)
        forget(replaced);
    return opened;
}

bool DocumentController::closeDocument(Document* document)
{
    if (!document->maybeSave())
        return false;
    forget(document);
    return true;
}

void DocumentController::forget(Document* document)
{
    const auto it = std::find_if(documents_.begin(), documents_.end(),
                                 [document](const auto& d) { return d.get() == document; });
    if (it == documents_.end())
        return;
    std::unique_ptr<Document> owned = std::move(*it);
    documents_.erase(it);
    // Closed: saved, or its changes discarded by the user.
    owned->discardRecovery();
    if (QWidget* w = owned->window()) {
        w->removeEventFilter(this);
        rememberPlacement(w);
        w->hide();
    }
    // Deleted from the event loop: a document may be closed from one of its
    // own window's handlers.
    owned.release()->deleteLater();
    if (documents_.empty())
        Q_EMIT lastDocumentClosed();
}

bool DocumentController::closeAll()
{
    while (!documents_.empty()) {
        if (!closeDocument(documents_.front().get()))
            return false;
    }
    return true;
}

void DocumentController::quit()
{
    quitting_ = true;
    if (closeAll())
        QCoreApplication::quit();
    quitting_ = false;
}

Document* DocumentController::documentOf(const QObject* window) const
{
    for (const auto& document : documents_)
        if (document->window() == window)
            return document.get();
    return nullptr;
}

namespace {

QStringList localFiles(const QMimeData* data)
{
    QStringList paths;
    if (data && data->hasUrls())
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                paths << url.toLocalFile();
    return paths;
}

} // namespace

void DocumentController::openDropped(Document* target, const QStringList& paths)
{
    for (const QString& path : paths) {
        if (target && isVolume_ && isVolume_(path)) {
            target->openVolumeFile(QFileInfo(path).absoluteFilePath());
            target = nullptr; // a document shows one volume: the next opens its own
        } else {
            openPath(path);
        }
    }
}

bool DocumentController::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Close:
        if (Document* document = documentOf(watched)) {
            // The controller decides; the window itself never closes on its
            // own so that Cancel keeps it.
            event->ignore();
            closeDocument(document);
            return true;
        }
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
        if (auto* drag = static_cast<QDropEvent*>(event);
            documentOf(watched) && !localFiles(drag->mimeData()).isEmpty()) {
            drag->acceptProposedAction();
            return true;
        }
        break;
    case QEvent::Drop:
        if (Document* document = documentOf(watched)) {
            auto* drop = static_cast<QDropEvent*>(event);
            const QStringList paths = localFiles(drop->mimeData());
            if (paths.isEmpty())
                break;
            drop->acceptProposedAction();
            // After the drop has finished: opening may show an alert, and
            // the dragging application waits for the drop's answer.
            QMetaObject::invokeMethod(
                this,
                [this, target = QPointer<Document>(document), paths] {
                    openDropped(target.data(), paths);
                },
                Qt::QueuedConnection);
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

QMenu* DocumentController::makeFileMenu(Document* document, QWidget* parent)
{
    auto* menu = new QMenu(tr("&File"), parent);
    menu->addAction(tr("&New"), QKeySequence::New, this, [this] { newDocument(); });
    menu->addAction(tr("&Open…"), QKeySequence::Open, this, [this] { openDocument(); });
    QMenu* recent = menu->addMenu(tr("Open &Recent"));
    recent->setObjectName(QStringLiteral("openRecentMenu"));
    fillRecentMenu(recent);
    connect(recent, &QMenu::aboutToShow, this, [this, recent] { fillRecentMenu(recent); });
    document->addOpenActions(menu);
    menu->addSeparator();
    menu->addAction(tr("&Save"), QKeySequence::Save, document, [document] { document->save(); });
    // Not every desktop's key bindings have one for Save As; this is the
    // one users know.
    menu->addAction(tr("Save &As…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), document,
                    [document] { document->saveAs(); });
    QAction* revert = menu->addAction(tr("&Revert to Saved"), document,
                                      [document] { document->revertToSaved(); });
    revert->setEnabled(false);
    auto updateRevert = [document, revert] {
        revert->setEnabled(!document->filePath().isEmpty() && document->isEdited());
    };
    connect(document, &Document::editedChanged, revert, updateRevert);
    connect(document, &Document::displayNameChanged, revert, updateRevert);
    menu->addSeparator();
    document->addExportActions(menu);
    menu->addSeparator();
    menu->addAction(tr("&Close"), QKeySequence::Close, this,
                    [this, document] { closeDocument(document); });
    menu->addAction(tr("&Quit"), QKeySequence::Quit, this, [this] { quit(); });
    return menu;
}

namespace {

// A recent item's text: its file name, and its folder when another item has
// the same name; ampersands are not mnemonics.
QString recentItemText(const QString& path, const QStringList& paths)
{
    const QString name = QFileInfo(path).fileName();
    const auto sameName = std::count_if(paths.begin(), paths.end(), [&name](const QString& p) {
        return QFileInfo(p).fileName() == name;
    });
    QString text = name;
    if (sameName > 1)
        text += QStringLiteral(" — ") + QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

void DocumentController::fillRecentMenu(QMenu* menu)
{
    menu->clear();
    RememberedState& state = RememberedState::shared();
    const QStringList paths = state.recentPaths();
    for (const QString& path : paths) {
        QAction* item = menu->addAction(recentItemText(path, paths), this, [this, path] {
            // After the menu has closed: opening may show an alert, and may
            // take the place of the window the menu belongs to.
            QMetaObject::invokeMethod(
                this, [this, path] { openPath(path); }, Qt::QueuedConnection);
        });
        item->setToolTip(QDir::toNativeSeparators(path));
        // Kept but disabled: a file on a disk not mounted now may come back.
        item->setEnabled(QFileInfo::exists(path));
    }
    if (!paths.isEmpty())
        menu->addSeparator();
    // Every window's menu refills itself when shown next.
    QAction* clear = menu->addAction(tr("Clear Menu"), this,
                                     [] { RememberedState::shared().clearRecentPaths(); });
    clear->setObjectName(QStringLiteral("clearRecentAction"));
    clear->setEnabled(!paths.isEmpty());
}

void DocumentController::rememberPlacement(const QWidget* window)
{
    // A maximized or minimized window's frame is not one to open the next
    // window at.
    if (!window->isVisible() || window->windowState() != Qt::WindowNoState)
        return;
    RememberedState& state = RememberedState::shared();
    state.setWindowGeometry(window->pos(), window->size());
    // The floating panel: the window's own tool window.
    for (const QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->windowType() == Qt::Tool) {
            state.setPanelOffset(child->pos() - window->pos());
            break;
        }
}
