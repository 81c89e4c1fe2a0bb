#pragma once

// A settings folder of its own for each Options window test, with the bytes
// of its settings file at hand.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "FakeDesktop.h"

namespace vesk {

class OptionsFixture : public ::testing::Test {
protected:
    QString File() const { return dir.path() + "/settings.ini"; }
    void Write(const QByteArray& bytes) {
        QFile file(File());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray Read() const {
        QFile file(File());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool Exists() const { return QFile::exists(File()); }

    QTemporaryDir dir;
    FakeDesktop desktop;
};

}  // namespace vesk
