/*
 * Keeps named point lists in QSettings as one array per editor kind, each entry a name and a line
 * of numbers. Every query and edit starts from read(), which syncs, decodes and filters the whole
 * array. save() and remove() change that copy in memory and hand it to write(), which replaces the
 * stored array. An entry that read() filters out is therefore dropped from the settings by the
 * next edit of its kind that writes.
 */
#include "TransferFunctionPresetStore.h"

#include "TransferFunctionPresets.h"

#include <QCoreApplication>
#include <QSettings>
#include <algorithm>
#include <cmath>

namespace {

using Points = TransferFunctionPreset::Points;

const QString kName = QStringLiteral("name");
const QString kPoints = QStringLiteral("points");
// encode() and decode() both rely on this count and order; changing either makes text already
// stored unreadable or misread.
constexpr int kFieldsPerPoint = 6; // x y r g b a

QString arrayKey(TransferFunctionPreset::Kind kind)
{
    return kind == TransferFunctionPreset::Kind::Editor2D
               ? QStringLiteral("TransferFunctionPresets/Editor2D")
               : QStringLiteral("TransferFunctionPresets/Editor3D");
}

QString organisation()
{
    // Read once, while the default constructor runs, so the application must have set its
    // organisation name before it creates a store.
    const QString named = QCoreApplication::organizationName();
    return named.isEmpty() ? QStringLiteral("Quenfar") : named;
}

// One point per group of six numbers: plain text, so that the file stays
// readable and nothing depends on how a variant list is serialised.
QString encode(const Points& points)
{
    QStringList parts;
    // 17 significant digits bring every finite double back exactly, and the float colour
    // components widen to double without loss.
    for (const TransferFunctionPreset::Point& p : points)
        for (const double v :
             {p.x, p.y, double(p.color.r), double(p.color.g), double(p.color.b), double(p.color.a)})
            parts << QString::number(v, 'g', 17);
    return parts.join(QLatin1Char(' '));
}

// Nothing for text another version or a hand edit left unreadable: such an
// entry is not offered.
std::optional<Points> decode(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Two points are the least that save() accepts, so 12 numbers pass and 18 give three points,
    // while 6 or 13 are refused.
    if (parts.size() < 2 * kFieldsPerPoint || parts.size() % kFieldsPerPoint != 0)
        return std::nullopt;
    std::vector<double> values;
    for (const QString& part : parts) {
        bool ok = false;
        const double v = part.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return std::nullopt;
        values.push_back(v);
    }
    Points points;
    // The size is a multiple of six here, so i + 5 stays in bounds. Ranges and the order of x are
    // not checked; toPointList() clamps and orders when the points are applied.
    for (std::size_t i = 0; i < values.size(); i += kFieldsPerPoint)
        points.push_back({values[i],
                          values[i + 1],
                          {float(values[i + 2]), float(values[i + 3]), float(values[i + 4]),
                           float(values[i + 5])}});
    return points;
}

} // namespace

TransferFunctionPresetStore::TransferFunctionPresetStore()
    : settings_(std::make_unique<QSettings>(QSettings::UserScope, organisation(),
                                            QStringLiteral("Quenfar")))
{
}

TransferFunctionPresetStore::TransferFunctionPresetStore(const QString& iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

TransferFunctionPresetStore::~TransferFunctionPresetStore() = default;

QStringList TransferFunctionPresetStore::userPresetNames(Kind kind) const
{
    QStringList names;
    for (const TransferFunctionPreset& preset : read(kind))
        names << preset.name;
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

std::optional<TransferFunctionPresetStore::Points>
TransferFunctionPresetStore::userPreset(Kind kind, const QString& name) const
{
    // read() returns a fresh vector that lives until the loop ends, so the points can be moved out
    // of it.
    for (TransferFunctionPreset& preset : read(kind))
        if (TransferFunctionPresets::sameName(preset.name, name))
            return std::move(preset.points);
    return std::nullopt;
}

std::optional<TransferFunctionPresetStore::Points>
TransferFunctionPresetStore::preset(Kind kind, const QString& name) const
{
    if (const TransferFunctionPreset* builtIn = TransferFunctionPresets::findBuiltIn(kind, name))
        return builtIn->points;
    return userPreset(kind, name);
}

TransferFunctionPresetStore::SaveResult
TransferFunctionPresetStore::save(Kind kind, const QString& name, const Points& points)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || points.size() < 2 ||
        TransferFunctionPresets::isBuiltInName(kind, trimmed))
        return SaveResult::Refused;
    std::vector<TransferFunctionPreset> presets = read(kind);
    const auto same = [&](const TransferFunctionPreset& p) {
        return TransferFunctionPresets::sameName(p.name, trimmed);
    };
    // A match is overwritten where it stands, so the stored order holds. If the settings hold
    // several spellings of one name, the first is replaced, the same one userPreset() finds.
    const auto existing = std::find_if(presets.begin(), presets.end(), same);
    const bool replacing = existing != presets.end();
    if (replacing)
        *existing = {trimmed, points};
    else
        presets.push_back({trimmed, points});
    write(kind, presets);
    return replacing ? SaveResult::Replaced : SaveResult::Added;
}

bool TransferFunctionPresetStore::remove(Kind kind, const QString& name)
{
    if (TransferFunctionPresets::isBuiltInName(kind, name))
        return false;
    std::vector<TransferFunctionPreset> presets = read(kind);
    // Erases every match, so a duplicate spelling in the settings does not reappear once the first
    // is gone.
    const auto removed = std::erase_if(presets, [&](const TransferFunctionPreset& p) {
        return TransferFunctionPresets::sameName(p.name, name);
    });
    if (removed == 0)
        return false;
    write(kind, presets);
    return true;
}

std::vector<TransferFunctionPreset> TransferFunctionPresetStore::read(Kind kind) const
{
    settings_->sync(); // another process may have written since
    std::vector<TransferFunctionPreset> presets;
    // An array that was never written counts 0 entries and gives an empty list.
    const int count = settings_->beginReadArray(arrayKey(kind));
    for (int i = 0; i < count; ++i) {
        settings_->setArrayIndex(i);
        const QString name = settings_->value(kName).toString().trimmed();
        const std::optional<Points> points = decode(settings_->value(kPoints).toString());
        if (!name.isEmpty() && points && !TransferFunctionPresets::isBuiltInName(kind, name))
            presets.push_back({name, *points});
    }
    // Leaves the array's group; otherwise the next arrayKey() would be resolved inside it.
    settings_->endArray();
    return presets;
}

void TransferFunctionPresetStore::write(Kind kind,
                                        const std::vector<TransferFunctionPreset>& presets)
{
    settings_->remove(arrayKey(kind)); // a shorter array leaves no stale entries behind
    settings_->beginWriteArray(arrayKey(kind), int(presets.size()));
    for (int i = 0; i < int(presets.size()); ++i) {
        settings_->setArrayIndex(i);
        settings_->setValue(kName, presets[std::size_t(i)].name);
        settings_->setValue(kPoints, encode(presets[std::size_t(i)].points));
    }
    settings_->endArray();
    // Writes the pending changes out now, so that another store or process finds them at its next
    // read().
    settings_->sync();
}
