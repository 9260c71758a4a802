#pragma once

#include "models/note.h"
#include "models/note_category.h"
#include "state/notes_controller.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace tavrix {


// What a card shows of a note. The texts share the note's; a card is a fifth of a note's size, so a
// board over 100,000 notes copies and compares little on each change.
struct BoardCard
{
    qint64 id = 0;
    QString title;
    NoteContent content;  // shared with the note
    DateTime createdAt;
    bool reminder = false;

    static BoardCard of(const Note &note)
    {
        return BoardCard{note.id, note.title, note.content, note.createdAt, note.isReminderSet};
    }
    bool operator==(const BoardCard &other) const = default;
};

// The cards of one board column. Dates are formatted when a view first asks for a row.
class BoardColumnModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by BoardModel")
public:
    enum Role { NoteIdRole = Qt::UserRole + 1, TitleRole, ContentRole, DateTextRole, ReminderRole };

    explicit BoardColumnModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<BoardCard> &cards() const { return m_cards; }
    // Replaces the cards; a view is told only when they differ.
    void setCards(QList<BoardCard> cards);
    // Drops the formatted dates (the language changed).
    void refreshDates();

private:
    QList<BoardCard> m_cards;
    mutable QHash<int, QString> m_dates;
};

// The task board: one column per category in the list's order, with a "General" column in front when some
// visible notes have no category. Follows the controller's `changed` in one pass; a column keeps its
// object (and a view's scroll position) while its category exists.
class BoardModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrix::NotesController *controller READ controller WRITE setController NOTIFY controllerChanged FINAL)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // No categories and no notes: nothing to show.
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY countChanged)

public:
    enum Role { KeyRole = Qt::UserRole + 1, NameRole, ColorRole, CountRole, GeneralRole, CardsRole };

    static constexpr const char *kGeneralKey = "uncategorized";

    struct Column
    {
        QString key;  // category id, or "uncategorized" for the General column
        QString name; // the category's stored name; empty for General
        QRgb color = 0;
        bool general = false;
        QList<BoardCard> cards;
    };
    // The columns for these notes and categories.
    static QList<Column> group(const QList<Note> &notes, const QList<NoteCategory> &categories);
    static QList<Column> group(const QList<const Note *> &notes, const QList<NoteCategory> &categories);

    explicit BoardModel(QObject *parent = nullptr);
    ~BoardModel() override;

    NotesController *controller() const { return m_controller; }
    void setController(NotesController *controller);
    int count() const { return int(m_columns.size()); }
    bool isEmpty() const { return m_columns.empty(); }
    BoardColumnModel *cardsAt(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void recompute();

signals:
    void controllerChanged();
    void countChanged();

private:
    struct Shown
    {
        Column head;
        std::unique_ptr<BoardColumnModel> cards;
    };
    QPointer<NotesController> m_controller;
    std::vector<Shown> m_columns;
};

} // namespace tavrix
