#pragma once

#include "GlTestSupport.h"

#include <QObject>
#include <QRegularExpression>
#include <QTest>
#include <memory>

// The base of the rendering tests: any logged warning fails the running
// test, and so does any GL error line that CheckGLError wrote during it.
class StrictGlTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        watch_ = std::make_unique<gltest::GlErrorWatch>();
    }
    void cleanup() { QVERIFY2(watch_->silent(), "CheckGLError reported GL errors"); }

private:
    std::unique_ptr<gltest::GlErrorWatch> watch_;
};
