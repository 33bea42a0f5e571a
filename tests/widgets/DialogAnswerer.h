#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <source_location>

namespace windowtest {

// Answers every modal dialog that comes up while it lives, as a user would:
// a file dialog gets `answer`, a file, or a folder the dialog takes as it is;
// with no answer, every dialog gets Cancel.
//
// It answers again on every look until the dialog has closed, because one
// answer is not always taken. Qt's file dialog focuses its name field when
// the window manager activates it, some time after it shows, and from then
// on selectFile() leaves the field as it is; a folder it does not take is
// entered and the field cleared; a save over a file that is there brings
// up a message box over it. So the answerer goes back to the answer's
// folder, types the name into the field itself, and presses the dialog's
// accept button only while the dialog holds the answer; a message box over
// the dialog is closed, and noted.
//
// A dialog still open `patience` after it came up, or one that is not a file
// dialog when a file is the answer, is cancelled, and the running test fails
// where the answerer was made, saying what the dialog showed.
class DialogAnswerer : public QObject {
public:
    // A dialog as it first came up.
    struct Seen {
        QString title;
        QString folder; // a file dialog's, before the answerer moved it
        QString text;   // a message box's text and informative text, between " | "
        QPointer<QWidget> parent;
        bool parentShown = false; // the parent's window was on screen then
        QStringList windows;      // the object names of every window then, shown or not
    };

    explicit DialogAnswerer(QString answer,
                            std::chrono::milliseconds patience = std::chrono::seconds(5),
                            std::source_location where = std::source_location::current())
        : answer_(std::move(answer)), patience_(patience), where_(where)
    {
        connect(&poll_, &QTimer::timeout, this, [this] { look(); });
        poll_.start(20);
        deadline_.setSingleShot(true);
        connect(&deadline_, &QTimer::timeout, this, [this] { outOfPatience(); });
        ++alive_;
    }
    ~DialogAnswerer() override { --alive_; }
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;

    // While one lives, UnansweredDialogGuard stands aside.
    static int alive() { return alive_; }

    const QList<Seen>& seen() const { return seen_; }
    // One line for each dialog given up on, as the test's failure says it.
    const QStringList& failures() const { return failures_; }

    static void cancel(QWidget* modal)
    {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject(); // a message box without a Cancel button ignores close()
        else
            modal->close();
    }

    // Its title, and a message box's text, on one line.
    static QString describeBox(QWidget* modal)
    {
        auto* box = qobject_cast<QMessageBox*>(modal);
        const QString text =
            box ? modal->windowTitle() + QStringLiteral(": ") + box->text() : modal->windowTitle();
        return text.simplified();
    }

private:
    void look()
    {
        if (dialog_ && !dialog_->isVisible()) {
            dialog_ = nullptr;
            deadline_.stop();
        }
        QWidget* modal = QApplication::activeModalWidget();
        // A progress dialog asks nothing and goes by itself.
        if (!modal || qobject_cast<QProgressDialog*>(modal))
            return;
        if (!dialog_)
            meet(modal);
        if (gaveUp_)
            cancel(modal);
        else if (modal != dialog_)
            closeOver(modal);
        else
            answer();
    }

    // A timer of its own: it fires even while a look is held up in a
    // dialog's loop.
    void outOfPatience()
    {
        if (!dialog_ || !dialog_->isVisible())
            return;
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            modal = dialog_;
        // A dialog that Cancel does not close would hold the test up until
        // CTest's limit.
        if (gaveUp_)
            qFatal("“%s” did not close when cancelled", qPrintable(describeBox(modal)));
        giveUp(modal,
               QStringLiteral("was still open %1 ms after it came up").arg(patience_.count()));
    }

    // Only the dialog's own answer can bring up another while it is modal:
    // a "replace?" box, say.
    void closeOver(QWidget* modal)
    {
        const QString note = QStringLiteral("it closed “%1” over it").arg(describeBox(modal));
        if (!notes_.contains(note))
            notes_ << note;
        cancel(modal);
    }

    void answer()
    {
        auto* files = qobject_cast<QFileDialog*>(dialog_);
        if (!answer_.isEmpty() && !files) {
            giveUp(dialog_, QStringLiteral("came up where a file dialog was awaited"));
        } else if (answer_.isEmpty()) {
            cancel(dialog_);
        } else {
            type(files);
            if (holdsAnswer(files))
                pressAccept(files);
        }
    }

    void meet(QWidget* modal)
    {
        dialog_ = modal;
        deadline_.start(patience_);
        notes_.clear();
        presses_ = 0;
        gaveUp_ = false;
        Seen s;
        s.title = modal->windowTitle();
        if (auto* files = qobject_cast<QFileDialog*>(modal))
            s.folder = files->directory().absolutePath();
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            s.text = box->text() + QStringLiteral(" | ") + box->informativeText();
        s.parent = modal->parentWidget();
        s.parentShown =
            s.parent && s.parent->windowHandle() && s.parent->windowHandle()->isVisible();
        for (const QWidget* window : QApplication::topLevelWidgets())
            s.windows << window->objectName();
        seen_ << s;
    }

    static QLineEdit* nameField(QFileDialog* dialog)
    {
        return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    }

    // Back in the answer's folder, which an entered folder takes the dialog
    // away from, with the answer's name in the field: the dialog reads a
    // typed name in the folder it shows.
    void type(QFileDialog* dialog)
    {
        const QFileInfo answer(answer_);
        if (QDir::cleanPath(dialog->directory().absolutePath()) != answer.absolutePath())
            dialog->setDirectory(answer.absolutePath());
        if (holdsAnswer(dialog))
            return;
        if (QLineEdit* field = nameField(dialog))
            field->setText(answer.fileName());
        else
            dialog->selectFile(answer_);
    }

    bool holdsAnswer(QFileDialog* dialog) const
    {
        return dialog->selectedFiles() == QStringList{answer_};
    }

    static QAbstractButton* acceptButton(QFileDialog* dialog)
    {
        auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        for (QAbstractButton* b : box ? box->buttons() : QList<QAbstractButton*>())
            if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
                return b;
        return nullptr;
    }

    // Pressed from the event loop, not from this look: a message box the
    // press brings up runs its own loop, in which the looks go on.
    void pressAccept(QFileDialog* dialog)
    {
        if (pressing_)
            return;
        pressing_ = true;
        QTimer::singleShot(0, this, [this, target = QPointer<QFileDialog>(dialog)] {
            pressing_ = false;
            // Given up on or closed meanwhile, the dialog gets no more
            // presses: one would bring up its "replace?" box once more.
            if (!target || !target->isVisible() || target.data() != dialog_.data() || gaveUp_ ||
                !holdsAnswer(target))
                return;
            QAbstractButton* button = acceptButton(target);
            if (button && button->isEnabled()) {
                ++presses_;
                button->click();
            } else if (!button) {
                ++presses_;
                static_cast<QDialog*>(target.data())->accept(); // QFileDialog hides its accept()
            }
        });
    }

    // What a file dialog shows, as a user would read it off the screen.
    static QString describeFiles(QFileDialog* dialog)
    {
        QLineEdit* field = nameField(dialog);
        QAbstractButton* button = acceptButton(dialog);
        return QStringLiteral("it shows the folder %1, selecting [%2], the name field “%3”%4")
            .arg(dialog->directory().absolutePath(),
                 dialog->selectedFiles().join(QStringLiteral(", ")),
                 field ? field->text() : QStringLiteral("?"),
                 button && !button->isEnabled() ? QStringLiteral(", its accept button disabled")
                                                : QString());
    }

    // Cancelled, the dialog no longer holds up the test, which fails here.
    // `modal` is the dialog or a box over it.
    void giveUp(QWidget* modal, const QString& why)
    {
        QStringList parts{QStringLiteral("“%1” %2, answered with “%3” (%4 presses)")
                              .arg(describeBox(dialog_), why,
                                   answer_.isEmpty() ? QStringLiteral("Cancel") : answer_)
                              .arg(presses_)};
        if (auto* files = qobject_cast<QFileDialog*>(dialog_.data()))
            parts << describeFiles(files);
        if (modal != dialog_)
            parts << QStringLiteral("over it “%1”").arg(describeBox(modal));
        parts << notes_;
        const QString failure = parts.join(QStringLiteral("; "));
        failures_ << failure;
        gaveUp_ = true;
        deadline_.start(patience_);
        cancel(modal);
        cancel(dialog_);
        QTest::qFail(qPrintable(failure), where_.file_name(), int(where_.line()));
    }

    QString answer_;
    std::chrono::milliseconds patience_;
    std::source_location where_;
    QTimer poll_;
    QPointer<QWidget> dialog_; // the dialog being answered; it belongs to whoever showed it
    QTimer deadline_;
    QStringList notes_;
    int presses_ = 0;
    bool pressing_ = false;
    bool gaveUp_ = false;
    QList<Seen> seen_;
    QStringList failures_;
    static inline int alive_ = 0;
};

} // namespace windowtest
