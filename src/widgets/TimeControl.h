#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;
class QMenu;
class QSlider;
class QSpinBox;
class QToolButton;

// The time points of a 4D volume in its document window: a Play/Pause
// button, a slider of the time points, the one shown of how many ("time
// point 2 of 5", counted from 0 as documents and the command line count)
// and the frames per second of playing (a per-user setting, 1 to 30,
// default 5). Hidden while the volume has one time point. It only chooses:
// the owner shows the time point asked for (timePointChosen) and then says
// which is shown (setTimePoints). Playing steps on a QTimer and loops from
// the last time point to the first; it stops when the control is hidden
// (its window closed), and nothing runs while it does not play.
class TimeControl : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDefaultFramesPerSecond = 5;
    static constexpr int kMaxFramesPerSecond = 30;

    explicit TimeControl(QWidget* parent = nullptr);

    // `count` time points, `current` shown; says nothing. Shown when count
    // is above 1; otherwise hidden, and playing stops.
    void setTimePoints(int count, int current);
    int timePoints() const { return count_; }
    int timePoint() const { return current_; }

    // Asks for the time point `by` steps on, wrapping at either end;
    // nothing for a volume of one time point.
    void step(int by);

    void setPlaying(bool playing);
    bool isPlaying() const { return timer_.isActive(); }

    // Next and Previous Time Point (Ctrl+Page Down/Up) and Play Time Points
    // at the end of `menu`, after a separator.
    void addActionsTo(QMenu& menu);
    int framesPerSecond() const;
    void setFramesPerSecond(int fps);

Q_SIGNALS:
    void timePointChosen(int timePoint);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void showState();

    QToolButton* play_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* label_ = nullptr;
    QSpinBox* fps_ = nullptr;
    QTimer timer_;
    int count_ = 1;
    int current_ = 0;
};
