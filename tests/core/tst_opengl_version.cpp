/*
 * Runs a table of version strings through the check for a sufficient OpenGL version, where the
 * first character alone decides: a digit from 2 upwards passes, whatever follows it.
 */
#include "OpenGLVersionCheck.h"

#include <QTest>

class TestOpenGLVersion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decision_data();
    void decision();
};

void TestOpenGLVersion::decision_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<bool>("sufficient");
    QTest::newRow("2.1 Mesa") << QByteArray("2.1 Mesa 22.3.6") << true;
    QTest::newRow("4.5 compatibility")
        << QByteArray("4.5 (Compatibility Profile) Mesa 22.3.6") << true;
    QTest::newRow("2.0") << QByteArray("2.0") << true;
    QTest::newRow("9.9") << QByteArray("9.9") << true;
    QTest::newRow("1.5") << QByteArray("1.5") << false;
    QTest::newRow("10.0: only the first character counts") << QByteArray("10.0") << false;
    QTest::newRow("leading blank") << QByteArray(" 2.1") << false;
    // The letter's character code lies above that of 2, so a bare comparison with 2 would let it
    // pass; the character has to be a digit as well.
    QTest::newRow("letter") << QByteArray("x") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("0.9") << QByteArray("0.9") << false;
}

void TestOpenGLVersion::decision()
{
    QFETCH(QByteArray, version);
    QFETCH(bool, sufficient);
    QCOMPARE(OpenGLVersionCheck::isSufficient(version), sufficient);
}

QTEST_APPLESS_MAIN(TestOpenGLVersion)
#include "tst_opengl_version.moc"
