// File > Export Volume as OME-Zarr…: the store holds the volume on screen,
// the save dialog is answered as a user would, a failure is reported and
// leaves the target alone, and Cancel in the progress dialog leaves nothing.

#include "CocoaOpenGLView.h"
#include "DialogAnswerer.h"
#include "DocumentController.h"
#include "DocumentPrompts.h"
#include "DocumentWindowTestSupport.h"
#include "Volume.h"
#include "VolumeZarrExport.h"
#include "VoxelDocument.h"
#include "ZarrImage.h"
#include "ZarrLevelReader.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

namespace {

// x × y × z voxels of 12-bit values that differ along every axis.
Volume patternVolume(int x, int y, int z)
{
    QByteArray block(6 + 2 * qsizetype(x) * y * z, Qt::Uninitialized);
    auto* bytes = reinterpret_cast<unsigned char*>(block.data());
    qToLittleEndian(quint16(x), bytes);
    qToLittleEndian(quint16(y), bytes + 2);
    qToLittleEndian(quint16(z), bytes + 4);
    for (qsizetype n = 0; n < qsizetype(x) * y * z; ++n)
        qToLittleEndian(quint16((n * 7) % 4096), bytes + 6 + 2 * n);
    return Volume::fromBlock(block);
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class TestVolumeZarrExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        prompts_ = windowtest::SilentPrompts();
        DocumentPrompts::install(&prompts_);
        controller_ =
            std::make_unique<DocumentController>([] { return std::make_unique<VoxelDocument>(); });
    }
    void cleanup()
    {
        controller_.reset();
        DocumentPrompts::install(nullptr);
    }

    // Level 0 of the store, read back through its own window (0…4095,
    // written beside it), is the volume on screen voxel for voxel.
    void theStoreHoldsTheShownVolume()
    {
        VoxelDocument* d = windowtest::showNewDocument(*controller_);
        const Volume* shown = d->oglview()->shownVolume();
        QVERIFY(shown);
        QAction* action = windowtest::menuAction(d, QStringLiteral("Export Volume as OME-Zarr…"));
        QVERIFY(action);
        const QString path = dir_.filePath(QStringLiteral("shown.ome.zarr"));
        {
            windowtest::DialogAnswerer answerer(path);
            action->trigger();
            QVERIFY2(answerer.failures().isEmpty(),
                     qPrintable(answerer.failures().join(QLatin1Char('\n'))));
        }
        QCOMPARE(prompts_.errors, QStringList());
        const ZarrImage image = ZarrImage::open(path);
        QCOMPARE(image.extents(0),
                 (std::array<std::int64_t, 3>{shown->x(), shown->y(), shown->z()}));
        QCOMPARE(image.multiscales().window(), std::optional(std::pair(0.0, 4095.0)));
        const ZarrLevelVolume level0 =
            ZarrLevelReader::read(image, 0, 0, image.multiscales().window());
        QCOMPARE(level0.block.mid(6), QByteArray(reinterpret_cast<const char*>(shown->voxelBytes()),
                                                 qsizetype(2 * shown->voxelCount())));
    }

    // A target that exists and is no store (the save dialog enters such a
    // folder, so it is named here directly): refused with the writer's
    // reason, the folder keeping what it held.
    void aFailureSaysWhyAndLeavesTheTarget()
    {
        QWidget window;
        const QString path = dir_.filePath(QStringLiteral("taken.ome.zarr"));
        QVERIFY(QDir().mkpath(path));
        QFile note(path + QStringLiteral("/notes.txt"));
        QVERIFY(note.open(QIODevice::WriteOnly) && note.write("mine") == 4);
        note.close();
        QString reason;
        QCOMPARE(int(VolumeZarrExport::write(&window, patternVolume(8, 8, 8), path, 0, &reason)),
                 int(VolumeZarrExport::Outcome::Failed));
        QVERIFY2(!reason.isEmpty(), "no reason given");
        QCOMPARE(entries(path), QStringList{QStringLiteral("notes.txt")});
        QCOMPARE(entries(dir_.path()).filter(QStringLiteral("taken")),
                 QStringList{QStringLiteral("taken.ome.zarr")});
    }

    // Cancel, pressed in the progress dialog as soon as it shows, ends the
    // writing: no store and no temporary folder remain.
    void cancelLeavesNothing()
    {
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("cancelled.ome.zarr"));
        bool pressed = false;
        QTimer press;
        QObject::connect(&press, &QTimer::timeout, &window, [&] {
            for (auto* progress : window.findChildren<QProgressDialog*>())
                for (auto* button : progress->findChildren<QPushButton*>())
                    if (progress->isVisible() && !pressed) {
                        pressed = true;
                        button->click();
                    }
        });
        press.start(5);
        // Deadline: a writing that ignored Cancel still ends with the volume.
        QString reason;
        const VolumeZarrExport::Outcome outcome =
            VolumeZarrExport::write(&window, patternVolume(300, 300, 64), path, 0, &reason);
        press.stop();
        QVERIFY(pressed);
        QCOMPARE(int(outcome), int(VolumeZarrExport::Outcome::Cancelled));
        QCOMPARE(entries(folder.path()), QStringList());
    }

private:
    windowtest::SilentPrompts prompts_;
    std::unique_ptr<DocumentController> controller_;
    QTemporaryDir dir_;
};

int main(int argc, char** argv)
{
    return windowtest::runTests<TestVolumeZarrExport>(argc, argv);
}
#include "tst_volume_zarr_export.moc"
