#pragma once

// What every test of the application's widgets shares: a QApplication on the offscreen platform
// (set up once per test program, in the C locale and UTC), keys typed as the keyboard sends them,
// and small file helpers.

#include "testsupport/QtEventLoop.h"

#include <QString>
#include <QWidget>

namespace devev::testing {

// Typing as the keyboard does it: one key press and release per character, "\n" as Return.
void type(QWidget *target, const QString &text);
void pressKey(QWidget *target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              const QString &text = {});

// The bytes of a file as UTF-8 text; empty when it cannot be read.
QString fileText(const QString &path);
void writeFileText(const QString &path, const QString &text);

} // namespace devev::testing
