#pragma once

#include <QString>
#include <QTemporaryDir>

namespace tavrix::test {

// A private data folder for the store of one test; removed afterwards.
class TempProfile
{
public:
    TempProfile();
    ~TempProfile();
    QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace tavrix::test
