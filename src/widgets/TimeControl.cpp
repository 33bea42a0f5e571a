/*
 * Turns the play timer, the slider and the menu actions into requests for a time point, and shows
 * the one the owner reports back. Requests go out as timePointChosen and leave the stored position
 * alone; the owner answers with setTimePoints, which updates count, position and slider. Whether
 * it plays is simply whether the timer runs, so setPlaying starts or stops the timer and then has
 * showState redo the texts.
 */
#include "TimeControl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <algorithm>

namespace {

const QString kFramesPerSecondKey = QStringLiteral("time/framesPerSecond");

// A missing or non-numeric entry fails toInt and one outside 1 to 30 is refused, so the result can
// divide 1000 and fits the spin box.
int rememberedFramesPerSecond()
{
    bool ok = false;
    const int fps = QSettings().value(kFramesPerSecondKey).toInt(&ok);
    return ok && fps >= 1 && fps <= TimeControl::kMaxFramesPerSecond
               ? fps
               : TimeControl::kDefaultFramesPerSecond;
}

} // namespace

TimeControl::TimeControl(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("timeControl"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    play_ = new QToolButton(this);
    play_->setObjectName(QStringLiteral("timePlayButton"));
    play_->setAutoRaise(true);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("timeSlider"));
    slider_->setMinimumWidth(120);
    slider_->setPageStep(1);
    label_ = new QLabel(this);
    fps_ = new QSpinBox(this);
    fps_->setObjectName(QStringLiteral("timeFramesPerSecond"));
    fps_->setRange(1, kMaxFramesPerSecond);
    fps_->setSuffix(tr(" fps"));
    // Set before valueChanged is connected, so the remembered rate is not written straight back;
    // the timer's first interval is therefore set separately below.
    fps_->setValue(rememberedFramesPerSecond());
    fps_->setToolTip(tr("Time points per second while playing"));
    for (QWidget* part : {static_cast<QWidget*>(play_), static_cast<QWidget*>(slider_),
                          static_cast<QWidget*>(label_), static_cast<QWidget*>(fps_)})
        layout->addWidget(part);
    timer_.setInterval(1000 / fps_->value());
    connect(&timer_, &QTimer::timeout, this, [this] { step(1); });
    connect(play_, &QToolButton::clicked, this, [this] { setPlaying(!isPlaying()); });
    connect(slider_, &QSlider::valueChanged, this, [this](int t) { Q_EMIT timePointChosen(t); });
    connect(fps_, &QSpinBox::valueChanged, this, [this](int fps) {
        timer_.setInterval(1000 / fps);
        QSettings().setValue(kFramesPerSecondKey, fps);
    });
    showState();
    hide();
}

void TimeControl::setTimePoints(int count, int current)
{
    // A count below 1 becomes 1, which keeps the clamp's bounds in order; a current of 7 with 5
    // time points becomes 4.
    count_ = std::max(count, 1);
    current_ = std::clamp(current, 0, count_ - 1);
    {
        // Unblocked, setRange or setValue could emit valueChanged and ask the owner for a time
        // point while it is reporting one.
        const QSignalBlocker blocker(slider_);
        slider_->setRange(0, count_ - 1);
        slider_->setValue(current_);
    }
    if (count_ <= 1)
        setPlaying(false);
    setVisible(count_ > 1);
    showState();
}

void TimeControl::step(int by)
{
    if (count_ <= 1)
        return;
    // % keeps the sign of a negative number, hence the second remainder: with 5 time points, -1
    // from 0 gives -1, then 4.
    const int next = ((current_ + by) % count_ + count_) % count_;
    // current_ moves only when the owner calls setTimePoints; until then a further step asks for
    // the same time point.
    Q_EMIT timePointChosen(next);
}

void TimeControl::setPlaying(bool playing)
{
    if (playing && count_ > 1)
        timer_.start();
    else
        timer_.stop();
    showState();
}

int TimeControl::framesPerSecond() const
{
    return fps_->value();
}

void TimeControl::setFramesPerSecond(int fps)
{
    // The spin box limits the value to its range, and its valueChanged handler sets the interval
    // and saves the rate.
    fps_->setValue(fps);
}

void TimeControl::hideEvent(QHideEvent* event)
{
    setPlaying(false);
    QWidget::hideEvent(event);
}

void TimeControl::showState()
{
    play_->setText(isPlaying() ? tr("Pause") : tr("Play"));
    play_->setToolTip(isPlaying() ? tr("Pause the time points")
                                  : tr("Play the time points (Ctrl+Page Down steps)"));
    label_->setText(tr("time point %1 of %2").arg(current_).arg(count_));
}

void TimeControl::addActionsTo(QMenu& menu)
{
    menu.addSeparator();
    QAction* next =
        menu.addAction(tr("&Next Time Point"), QKeySequence(Qt::CTRL | Qt::Key_PageDown), this,
                       [this] { step(1); });
    next->setObjectName(QStringLiteral("nextTimePointAction"));
    QAction* previous =
        menu.addAction(tr("&Previous Time Point"), QKeySequence(Qt::CTRL | Qt::Key_PageUp), this,
                       [this] { step(-1); });
    previous->setObjectName(QStringLiteral("previousTimePointAction"));
    QAction* play =
        menu.addAction(tr("Play &Time Points"), this, [this] { setPlaying(!isPlaying()); });
    play->setObjectName(QStringLiteral("playTimePointsAction"));
}
