#include "DocumentVolume.h"

#include "BackgroundJob.h"
#include "CocoaOpenGLView.h"
#include "DocumentModel.h"
#include "FatalError.h"
#include "RememberedState.h"
#include "Volume.h"
#include "VolumeFileDialog.h"
#include "VolumeLoader.h"
#include "VolumeSource.h"
#include "WaitCursor.h"

#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>

DocumentVolume::DocumentVolume(DocumentModel& model, CocoaOpenGLView& view, QComboBox& popUp,
                               QLabel& label, QWidget& window)
    : model_(model), view_(view), popUp_(popUp), label_(label), window_(window),
      resources_(ResourceLocator::forApplication()), progress_(&window)
{
    connect(&view_, &CocoaOpenGLView::volumeShown, this, &DocumentVolume::volumeWasShown);
    connect(&view_, &CocoaOpenGLView::volumeRefused, this, &DocumentVolume::volumeWasRefused);
    connectReselection();
}

DocumentVolume::~DocumentVolume() = default;

void DocumentVolume::connectReselection()
{
    // Choosing the file entry while it is already selected changes no index,
    // yet the user asks for a file: load again. A choice that did change the
    // index has just loaded, in the same call, before it is activated.
    chooseFileTitle_ = popUp_.itemText(VolumeSource::kFirstFileIndex);
    connect(&popUp_, &QComboBox::currentIndexChanged, this, [this] {
        datasetJustChanged_ = true;
        QTimer::singleShot(0, this, [this] { datasetJustChanged_ = false; });
    });
    connect(&popUp_, &QComboBox::activated, this, [this](int index) {
        const bool changed = datasetJustChanged_;
        datasetJustChanged_ = false;
        if (!changed && index >= VolumeSource::kFirstFileIndex)
            Q_EMIT fileEntryReselected();
    });
}

// --- what starts a load -------------------------------------------------------

void DocumentVolume::showFirst()
{
    shownDataset_ = model_.settings().datasetPopUp;
    const VolumeChoice choice = model_.volume();
    if (choice.isBuiltIn()) {
        load(choice);
        return;
    }
    const QFileInfo file(choice.path());
    if (!choice.path().isEmpty() && (file.isFile() || file.isDir())) {
        load(choice);
        return;
    }
    // The question belongs over the window, once the window is there.
    askOnceShown(model_.storedVolumeCandidates().isEmpty() ? QString() : choice.path());
}

void DocumentVolume::showStored(const VolumeChoice& shownBefore, int datasetBefore)
{
    // The restore named the stored volume; the screen still shows this one.
    model_.setVolume(shownBefore);
    const VolumeChoice stored = model_.storedVolume();
    const QStringList candidates = model_.storedVolumeCandidates();
    const std::optional<IntensityWindow> storedMapping = model_.storedVolumeMapping();
    const bool otherFile = stored.isFile() && !candidates.isEmpty() &&
                           (!candidates.contains(shownBefore.path()) ||
                            (storedMapping && storedMapping != shownBefore.window()));
    if (model_.settings().datasetPopUp == datasetBefore && !otherFile) {
        // The same file: the time point the document keeps, from memory.
        if (stored.isFile())
            showTimePoint(std::clamp(stored.timePoint(), 0, timePoints() - 1));
        return;
    }
    const QFileInfo file(stored.path());
    if (stored.isBuiltIn() || (!stored.path().isEmpty() && (file.isFile() || file.isDir())))
        load(stored);
    else
        askThenLoad(candidates.isEmpty() ? QString() : stored.path());
}

void DocumentVolume::datasetChosen()
{
    loading_ = true;
    replaced_ = false;
    const int index = model_.settings().datasetPopUp;
    if (index >= VolumeSource::kFirstFileIndex)
        askThenLoad(QString());
    else
        load(VolumeChoice::builtIn(index));
}

void DocumentVolume::openFile(const QString& path)
{
    loading_ = true;
    replaced_ = false;
    // The entry shows the file being loaded; it is not yet the one shown.
    model_.settings().datasetPopUp = VolumeSource::kFirstFileIndex;
    {
        const QSignalBlocker blocker(popUp_);
        popUp_.setCurrentIndex(VolumeSource::kFirstFileIndex);
    }
    load(VolumeChoice::file(path));
}

void DocumentVolume::askThenLoad(const QString& missing)
{
    if (const std::optional<QString> path = VolumeFileDialog::askForVolume(&window_, missing)) {
        load(VolumeChoice::file(*path));
        return;
    }
    // A cancelled question shows the second built-in dataset.
    selectDatasetSilently(VolumeSource::kCancelFallbackIndex);
    load(VolumeChoice::builtIn(VolumeSource::kCancelFallbackIndex));
}

void DocumentVolume::askOnceShown(const QString& missing)
{
    askPending_ = missing;
    if (window_.isVisible()) {
        QTimer::singleShot(0, this, [this] { askThenLoad(askPending_); });
        return;
    }
    askWaits_ = true;
    window_.installEventFilter(this);
}

bool DocumentVolume::eventFilter(QObject* watched, QEvent* event)
{
    // From the event loop, not from inside the show: the dialog would join
    // the very widgets being shown.
    if (watched == &window_ && event->type() == QEvent::Show && askWaits_) {
        askWaits_ = false;
        window_.removeEventFilter(this);
        QTimer::singleShot(0, this, [this] { askThenLoad(askPending_); });
    }
    return QObject::eventFilter(watched, event);
}

// --- the load -------------------------------------------------------------

void DocumentVolume::load(const VolumeChoice& choice)
{
    // A newer load replaces a reading still under way, which ends unheard.
    job_.reset();
    readingPath_.clear();
    if (choice.isFile() && VolumeLoader::readsOutOfProcess(choice.path())) {
        startReading(choice);
        return;
    }
    std::optional<VolumeLoadResult> result;
    {
        const WaitCursor busy;
        result =
            VolumeLoader::load(choice, resources_, [this](qsizetype consumed, qsizetype total) {
                progress_(consumed, total);
            });
    }
    // An inflation that failed midway leaves its dialog up.
    progress_.finish();
    finish(std::move(*result));
}

void DocumentVolume::startReading(const VolumeChoice& choice)
{
    auto result = std::make_shared<std::optional<VolumeLoadResult>>();
    job_ = std::make_unique<BackgroundJob>(
        this,
        [choice, resources = resources_, result](std::stop_token stop) {
            *result = VolumeLoader::load(choice, resources, {}, std::move(stop));
        },
        [this, result] {
            job_.reset();
            readingPath_.clear();
            progress_.finish();
            finish(std::move(**result));
        });
    readingPath_ = choice.path();
    progress_.startReading(QFileInfo(choice.path()).fileName(), [this] { cancelReading(); });
}

void DocumentVolume::cancelReading()
{
    if (job_)
        job_->requestStop();
}

void DocumentVolume::finish(VolumeLoadResult result)
{
    if (result.isLoaded()) {
        handOver(std::move(*result.volume()));
    } else {
        if (!result.isCancelled())
            fail(result);
        if (!haveVolume_) {
            fallBack();
            return;
        }
    }
    endLoad();
}

void DocumentVolume::fail(const VolumeLoadResult& result)
{
    if (result.choice().isBuiltIn())
        FatalError::report(result.message());
    // A file the user picked is the user's to mend: say so and keep what
    // is shown. Ending the process here would lose every open document's
    // work. The reading is over: its dialog goes before the alert comes.
    progress_.finish();
    const QString explanation = result.explanation();
    FatalError::writeToStandardError(result.message() + QLatin1Char('\n') + explanation +
                                     QLatin1Char('\n'));
    if (alert_)
        alert_(result.message(), explanation);
    else
        FatalError::showAlert(result.message(), explanation, FatalError::fileAlertTitle());
}

void DocumentVolume::fallBack()
{
    selectDatasetSilently(VolumeSource::kCancelFallbackIndex);
    load(VolumeChoice::builtIn(VolumeSource::kCancelFallbackIndex));
}

void DocumentVolume::handOver(LoadedVolume volume)
{
    handed_ = volume.choice;
    handedIntensities_ = volume.intensities;
    handedSeries_ = volume.timeSeries;
    handedDataset_ = model_.settings().datasetPopUp;
    const bool setUp = view_.isSetUp();
    // A view that is set up shows it (or refuses it) before this returns.
    view_.setVolume(std::move(volume.volume), std::move(volume.patient));
    if (!setUp) {
        haveVolume_ = true;
        replaced_ = true;
    }
}

int DocumentVolume::timePoint() const
{
    return model_.volume().timePoint();
}

void DocumentVolume::showTimePoint(int t)
{
    if (!shownSeries_ || !view_.isSetUp() || t < 0 || t >= shownSeries_->count() ||
        t == timePoint())
        return;
    steppingTo_ = t;
    // The view uploads it before this returns. Every time point lies where
    // the first does.
    const PatientSpace* patient = view_.shownPatient();
    view_.setVolume(shownSeries_->at(t),
                    patient ? std::optional<PatientSpace>(*patient) : std::nullopt);
    steppingTo_ = -1;
}

void DocumentVolume::volumeWasShown()
{
    if (steppingTo_ >= 0) {
        // The same volume at another time: no new document state beside
        // the time point, nor a recent file.
        model_.setVolume(model_.volume().atTime(steppingTo_, shownSeries_->count()));
        Q_EMIT timePointShown(steppingTo_);
        return;
    }
    model_.setVolume(handed_);
    shownIntensities_ = handedIntensities_;
    shownSeries_ = handedSeries_;
    shownDataset_ = handedDataset_;
    haveVolume_ = true;
    replaced_ = true;
    showVolumeName();
    RememberedState::shared().addRecentPath(handed_.isFile() ? handed_.path() : QString());
    Q_EMIT volumeShown();
}

void DocumentVolume::volumeWasRefused(const QString& message)
{
    if (steppingTo_ >= 0)
        return; // the time point shown stays, as a volume refused leaves its own
    fail(VolumeLoadResult::refused(handed_, message));
    haveVolume_ = view_.shownVolume() != nullptr;
    if (!haveVolume_)
        fallBack();
}

void DocumentVolume::endLoad()
{
    if (!loading_)
        return;
    loading_ = false;
    // A file that is not a volume, or whose reading was cancelled, keeps the
    // volume on screen, and the pop-up goes back to the entry that shows it.
    if (!replaced_ && haveVolume_ &&
        model_.settings().datasetPopUp != VolumeSource::kCancelFallbackIndex)
        selectDatasetSilently(shownDataset_);
    shownDataset_ = model_.settings().datasetPopUp;
    Q_EMIT loadEnded(replaced_);
}

void DocumentVolume::selectDatasetSilently(int index)
{
    model_.settings().datasetPopUp = index;
    shownDataset_ = index;
    const QSignalBlocker blocker(popUp_);
    popUp_.setCurrentIndex(index);
}

void DocumentVolume::showVolumeName()
{
    // The file entry names the file on screen; the status bar names what is
    // shown and its extents.
    const VolumeChoice& choice = model_.volume();
    const QString fileName = QFileInfo(choice.path()).fileName();
    const int fileEntry = VolumeSource::kFirstFileIndex;
    popUp_.setItemText(fileEntry, choice.isFile() ? fileName : chooseFileTitle_);
    popUp_.setItemData(fileEntry, choice.isFile() ? choice.path() : QString(), Qt::ToolTipRole);
    const Volume* volume = view_.shownVolume();
    if (!volume)
        return;
    const QString name = choice.isFile() ? fileName : popUp_.itemText(choice.builtInIndex());
    QString text =
        tr("%1 — %2 × %3 × %4").arg(name).arg(volume->x()).arg(volume->y()).arg(volume->z());
    // A file of another format says how its numbers became 12-bit ones.
    if (shownIntensities_)
        text += QStringLiteral(" — ") + shownIntensities_->text;
    label_.setText(text);
}
