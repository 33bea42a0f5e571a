#pragma once

#include "InflationProgressDialog.h"
#include "ResourceLocator.h"
#include "SourceIntensities.h"
#include "VolumeChoice.h"
#include "VolumeLoadResult.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class BackgroundJob;
class CocoaOpenGLView;
class DocumentModel;
class QComboBox;
class QLabel;
class QWidget;

// How one document window comes to show a volume: it asks (the volume
// dialog, over the window), then loads (VolumeLoader: files of the other
// formats on a thread of their own, with the progress dialog and its
// Cancel; the built-in datasets and .dat files at once, with the inflation's
// progress), then hands the volume to the view. Only once the view shows
// it does the model's volume() change, so a save meanwhile names the volume
// on screen. A file that does not load is an alert and leaves the volume on
// screen and the dataset pop-up's entry that shows it; with nothing on
// screen yet, the second built-in dataset is shown instead, as after a
// cancelled question. A built-in dataset that does not load is fatal.
//
// Loads the user asks for (the pop-up, Open Volume…, a file from the
// desktop) end with loadEnded, for the document's edited mark and history;
// the volume a document opens with, or returns to when reverted, says
// nothing.
class DocumentVolume : public QObject {
    Q_OBJECT

public:
    using Alert = std::function<void(const QString& message, const QString& detail)>;

    // Non-owning references to the parts of the document window, which
    // outlive this object.
    DocumentVolume(DocumentModel& model, CocoaOpenGLView& view, QComboBox& popUp, QLabel& label,
                   QWidget& window);
    ~DocumentVolume() override;

    // Where the built-in datasets are looked for; the application's share
    // directory unless set.
    void setResourceLocator(const ResourceLocator& resources) { resources_ = resources; }
    // Shows why a volume file could not be loaded: by default the critical
    // "Quenfar" alert with the file and what was wrong with it as its
    // informative text. Both texts always go to standard error too.
    void setAlert(Alert alert) { alert_ = std::move(alert); }

    // The volume the model names (a new document's, or the one an opened
    // document keeps), loaded without asking; a file that is missing, or a
    // document that names none, is asked for once the window is on screen.
    void showFirst();
    // After a revert, the volume the document keeps, if it is not the one
    // `shownBefore` (the model's volume before the restore) names.
    void showStored(const VolumeChoice& shownBefore, int datasetBefore);

    // The dataset setting changed, or its file entry was chosen again: a
    // built-in dataset is loaded; for the file entry the user is asked
    // first, and a cancel selects and loads the second built-in dataset.
    void datasetChosen();
    // Shows the file or DICOM folder at `path` without asking.
    void openFile(const QString& path);

    // A load the user asked for has begun and not yet ended.
    bool isLoading() const { return loading_; }
    // A file is being read on a thread of its own, and which.
    bool isReading() const { return job_ != nullptr; }
    QString readingPath() const { return readingPath_; }
    // Ends the reading under way; what is shown stays, without an alert.
    void cancelReading();

    // The dataset index of the volume on screen.
    int shownDataset() const { return shownDataset_; }
    // Selects the dataset entry `index` without running the change handler.
    void selectDatasetSilently(int index);
    // How the file on screen became 12-bit intensities, for a file of
    // another format.
    const std::optional<SourceIntensities>& shownIntensities() const { return shownIntensities_; }

    // The time points of the volume on screen (1 for a 3D volume) and the
    // one shown.
    int timePoints() const { return shownSeries_ ? shownSeries_->count() : 1; }
    int timePoint() const;
    // Shows time point `t` of the 4D volume on screen from the memory it
    // was read into (the file is not read again), then timePointShown.
    // Nothing for a 3D volume, a time point out of range or the one shown,
    // and before the view is set up.
    void showTimePoint(int t);

Q_SIGNALS:
    // The file entry was chosen while it is the selected one: the user asks
    // for a file again.
    void fileEntryReselected();
    // A new volume is on screen (model().volume() names it).
    void volumeShown();
    // The end of a load the user asked for: `replaced` when another volume
    // is shown (or, with a view not yet set up, will be).
    void loadEnded(bool replaced);
    // Another time point of the volume on screen is shown (showTimePoint);
    // the model's volume() names it.
    void timePointShown(int timePoint);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A question for the file and, unless cancelled, its load. `missing`
    // names the file a document keeps that is gone.
    void askThenLoad(const QString& missing);
    void askOnceShown(const QString& missing);
    void load(const VolumeChoice& choice);
    void startReading(const VolumeChoice& choice);
    void finish(VolumeLoadResult result);
    void fail(const VolumeLoadResult& result);
    void handOver(LoadedVolume volume);
    void volumeWasShown();
    void volumeWasRefused(const QString& message);
    // Nothing on screen, nor on its way: the second built-in dataset.
    void fallBack();
    void endLoad();
    void connectReselection();
    void showVolumeName();

    DocumentModel& model_;
    CocoaOpenGLView& view_;
    QComboBox& popUp_;
    QLabel& label_; // the status bar's name and extents
    QWidget& window_;
    ResourceLocator resources_;
    Alert alert_;
    InflationProgressDialog progress_;
    // The volume handed to the view last, until it is shown or refused.
    VolumeChoice handed_;
    std::optional<SourceIntensities> handedIntensities_;
    int handedDataset_ = 0;
    std::optional<SourceIntensities> shownIntensities_;
    std::shared_ptr<const TimeSeries> handedSeries_;
    std::shared_ptr<const TimeSeries> shownSeries_;
    int steppingTo_ = -1;     // the time point handed to the view, while it uploads
    QString chooseFileTitle_; // the file entry's title while no file is shown
    QString askPending_;      // the missing path of a question waiting for the window
    bool askWaits_ = false;
    bool datasetJustChanged_ = false;
    bool haveVolume_ = false; // shown, or handed to a view not yet set up
    bool loading_ = false;    // a load the user asked for has not ended
    bool replaced_ = false;   // since that load began
    int shownDataset_ = 0;    // the dataset index of the volume on screen
    QString readingPath_;
    // Declared last: it ends (and its thread with it) before anything it
    // reports to.
    std::unique_ptr<BackgroundJob> job_;
};
