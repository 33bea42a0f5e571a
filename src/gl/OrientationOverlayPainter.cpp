/*
 * Draws the orientation aids as stroked paths over a finished frame. paint chooses by display mode
 * between edge letters and the arrow marker, and both take their proportions from letterHeight and
 * draw through letterPath and strokeOutlined. painted wraps paint for an image instead of a
 * painter that is already open.
 */
#include "OrientationOverlayPainter.h"

#include "EdgeLetters.h"
#include "OrientationMarker.h"
#include "RenderMethods.h"
#include "SettingsSet.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <map>
#include <vector>

namespace {

using Stroke = std::vector<QPointF>;

// The six letters as strokes in a box 0.75 wide and 1 high, y down.
const std::map<QChar, std::vector<Stroke>>& glyphs()
{
    static const std::map<QChar, std::vector<Stroke>> kGlyphs = {
        {QLatin1Char('L'), {{{0, 0}, {0, 1}, {0.7, 1}}}},
        {QLatin1Char('I'),
         {{{0.375, 0}, {0.375, 1}}, {{0.1, 0}, {0.65, 0}}, {{0.1, 1}, {0.65, 1}}}},
        {QLatin1Char('P'),
         {{{0, 1}, {0, 0}, {0.5, 0}, {0.7, 0.12}, {0.7, 0.38}, {0.5, 0.5}, {0, 0.5}}}},
        {QLatin1Char('R'),
         {{{0, 1}, {0, 0}, {0.5, 0}, {0.7, 0.12}, {0.7, 0.38}, {0.5, 0.5}, {0, 0.5}},
          {{0.35, 0.5}, {0.75, 1}}}},
        {QLatin1Char('A'), {{{0, 1}, {0.375, 0}, {0.75, 1}}, {{0.14, 0.64}, {0.61, 0.64}}}},
        {QLatin1Char('S'),
         {{{0.7, 0.12},
           {0.55, 0},
           {0.15, 0},
           {0, 0.12},
           {0, 0.38},
           {0.15, 0.5},
           {0.55, 0.5},
           {0.7, 0.62},
           {0.7, 0.88},
           {0.55, 1},
           {0.15, 1},
           {0, 0.88}}}},
    };
    return kGlyphs;
}

// The letter `c` centred on `centre`, `height` pixels high.
QPainterPath letterPath(QChar c, QPointF centre, double height)
{
    QPainterPath path;
    const auto it = glyphs().find(c);
    // A character without a glyph gives an empty path, so nothing is drawn for it.
    if (it == glyphs().end())
        return path;
    // Half the 0.75 by 1 box, scaled: a letter 40 high centred on (100, 100) starts at (85, 80),
    // and the corner of L, (0, 1), lands on (85, 120).
    const QPointF origin = centre - QPointF(0.375 * height, 0.5 * height);
    for (const Stroke& stroke : it->second) {
        path.moveTo(origin + stroke.front() * height);
        for (std::size_t i = 1; i < stroke.size(); ++i)
            path.lineTo(origin + stroke[i] * height);
    }
    return path;
}

// A dark rim under a light stroke.
void strokeOutlined(QPainter& painter, const QPainterPath& path, double width, QColor colour)
{
    // The rim goes first and is 2.2 times as wide, so 0.6 of the width shows on either side: a 5
    // pixel stroke gets 3 pixels of rim.
    painter.strokePath(
        path, QPen(QColor(0, 0, 0, 200), width * 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.strokePath(path, QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

double letterHeight(QSize size)
{
    // One eighteenth of the smaller side: 900 by 720 gives 40. Sides under 144 stay at 8 and those
    // over 864 at 48.
    return std::clamp(std::min(size.width(), size.height()) / 18.0, 8.0, 48.0);
}

} // namespace

void OrientationOverlayPainter::paint(QPainter& painter, QSize size, const SettingsSet& settings,
                                      const PatientView& view, Shown shown)
{
    if (!view.inPatientSpace || size.isEmpty())
        return;
    // Paired with restore below, so the caller's painter gets its own render hints back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (RenderMethods::is2D(settings.modusPopUp)) {
        if (shown.edgeLetters)
            paintEdgeLetters(painter, size, settings, view);
    } else if (shown.marker) {
        paintMarker(painter, size, settings);
    }
    painter.restore();
}

void OrientationOverlayPainter::paintEdgeLetters(QPainter& painter, QSize size,
                                                 const SettingsSet& settings,
                                                 const PatientView& view)
{
    const EdgeLetters letters = EdgeLetters::of(settings.directionPopUp, view);
    const double h = letterHeight(size);
    // Distance from the edge to a letter's centre. With h = 40 it is 24, so the left letter's box,
    // 30 wide, spans 9 to 39; top and bottom letters sit another 4 further in.
    const double margin = 0.5 * h + 4;
    const double w = size.width();
    const double ht = size.height();
    const std::pair<QString, QPointF> places[] = {
        {letters.left, {margin, ht / 2}},
        {letters.right, {w - margin, ht / 2}},
        {letters.top, {w / 2, margin + 0.1 * h}},
        {letters.bottom, {w / 2, ht - margin - 0.1 * h}},
    };
    // front() needs a non-empty string, so an edge without a letter is skipped.
    for (const auto& [letter, centre] : places)
        if (!letter.isEmpty())
            strokeOutlined(painter, letterPath(letter.front(), centre, h), h / 8, Qt::white);
}

void OrientationOverlayPainter::paintMarker(QPainter& painter, QSize size,
                                            const SettingsSet& settings)
{
    const double h = letterHeight(size);
    const double radius = 1.8 * h;
    // The extra 1.2 h leaves room for the letters beyond the arrow tips. With h = 40 the radius is
    // 72 and the centre lies 120 from the left and bottom edges.
    const QPointF centre(radius + 1.2 * h, size.height() - radius - 1.2 * h);
    // Right red, anterior green, superior blue, as the patient's axes are
    // coloured in clinical viewers.
    const auto colourOf = [](QChar c) {
        return c == QLatin1Char('R')   ? QColor(230, 60, 60)
               : c == QLatin1Char('A') ? QColor(70, 200, 70)
                                       : QColor(90, 130, 255);
    };
    for (const OrientationMarker::Arrow& a : OrientationMarker::arrows(
             settings.latitudeSlider, settings.longitudeSlider, settings.orientationSlider)) {
        // Screen y runs down; an arrow pointing away is drawn fainter.
        const QPointF direction(a.x, -a.y);
        // Only this colour is made translucent for a negative depth; the rim keeps its own alpha.
        QColor colour = colourOf(a.letter);
        if (a.depth < 0)
            colour.setAlpha(150);
        QPainterPath shaft;
        shaft.moveTo(centre);
        // The direction is used at its own length, so an arrow with small x and y is drawn short
        // and its letter moves in towards the centre with it.
        shaft.lineTo(centre + direction * radius);
        strokeOutlined(painter, shaft, h / 7, colour);
        strokeOutlined(painter,
                       letterPath(a.letter, centre + direction * (radius + 0.8 * h), 0.8 * h),
                       h / 9, colour);
    }
}

QImage OrientationOverlayPainter::painted(QImage frame, const SettingsSet& settings,
                                          const PatientView& view, Shown shown)
{
    if (!view.inPatientSpace || frame.isNull())
        return frame;
    // The frame came by value and QImage detaches when painted on, so the caller's image stays as
    // it was.
    QPainter painter(&frame);
    paint(painter, frame.size(), settings, view, shown);
    // Ended explicitly so that the painter has let go of the image before it is returned.
    painter.end();
    return frame;
}
