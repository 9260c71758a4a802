#pragma once

#include "models/date_time.h"
#include "models/sync_op.h"
#include "state/notes_controller.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>

namespace tavrix {

// The sync screen's list: the queued operations as last read (read again only by load), one card each,
// and the screen's actions on the notes controller. The cards' lines are worked out when a view asks, so
// a countdown moves on at every redraw the controller causes.
class SyncOpsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrix::NotesController *controller READ controller WRITE setController NOTIFY controllerChanged FINAL)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString loadError READ loadError NOTIFY stateChanged FINAL)
    Q_PROPERTY(int count READ count NOTIFY stateChanged FINAL)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY controllerStateChanged FINAL)
    Q_PROPERTY(QString lastError READ lastError NOTIFY controllerStateChanged FINAL)
    // The titles of the held notes that are conflict copies (their title ends with the copy suffix of one of
    // the languages), newest first; conflictNoteId gives each one's note.
    Q_PROPERTY(QStringList conflictTitles READ conflictTitles NOTIFY controllerStateChanged FINAL)
    // A send, retry, removal or clearing runs.
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged FINAL)

public:
    enum Role { GlyphRole = Qt::UserRole + 1, HeadingRole, LinesRole, SubtitleRole };

    explicit SyncOpsModel(QObject *parent = nullptr);

    NotesController *controller() const { return m_controller; }
    void setController(NotesController *controller);
    // The time countdowns count from (now unless set).
    void setClock(std::function<DateTime()> clock) { m_clock = std::move(clock); }

    bool loading() const { return m_loading; }
    QString loadError() const { return m_loadError; }
    int count() const { return int(m_ops.size()); }
    int pendingCount() const;
    QString lastError() const;
    bool busy() const { return m_busy > 0; }
    const QList<SyncOp> &operations() const { return m_ops; }
    QStringList conflictTitles() const;
    Q_INVOKABLE qint64 conflictNoteId(int index) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Reads the queue again, on the next turn of the event loop (loading meanwhile).
    Q_INVOKABLE void load();
    // Sends the whole queue now, then loads; syncFinished tells the count left.
    Q_INVOKABLE void syncNow();
    Q_INVOKABLE void retry(int row);
    Q_INVOKABLE void remove(int row);
    // Clearing asks first: holdForClearing keeps what is listed and queued at the question; clearHeld drops
    // exactly those, whatever was queued since.
    Q_INVOKABLE void holdForClearing();
    Q_INVOKABLE void clearHeld();

signals:
    void controllerChanged();
    void stateChanged();
    void controllerStateChanged();
    void syncFinished(int pendingCount);

private:
    QList<const Note *> conflictCopies() const;
    void readQueue();
    void onControllerChanged();
    QCoro::Task<> runThenLoad(QCoro::Task<> task, bool reportSync);

    QPointer<NotesController> m_controller;
    QList<SyncOp> m_ops;
    QList<SyncOp> m_held;
    bool m_loading = true;
    bool m_loadQueued = false;
    QString m_loadError;
    int m_busy = 0;
    std::function<DateTime()> m_clock;
};

} // namespace tavrix
