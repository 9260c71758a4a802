#pragma once

// Notes that look like a user's, for screenshots and benchmarks of the note screens: titles and contents of
// varied length, tags, a few summaries, voice notes and reminders, in English, Arabic or Japanese.
#include "models/note.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <iterator>

namespace tavrix::test {

struct SampleText
{
    const char *title;
    const char *content;
    const char *category;
};

inline const SampleText kSamplesEn[] = {
    {"Weekly team meeting", "Agenda: project status, deadline for the client report, office move.\n- Review sprint board\n- Assign release tasks #work #planning", "work"},
    {"Grocery list", "Milk, bread, eggs, coffee beans and tomatoes. #shopping", "shopping"},
    {"App idea: habit tracker", "A small app that reminds you to drink water and shows a streak. Maybe add a widget for the home screen and a weekly summary. #ideas #mobile #health #later", "ideas"},
    {"Dentist appointment", "Check-up with Dr. Yilmaz. Bring the insurance card.", "health"},
    {"Trip to Izmir", "Flight on Friday morning, hotel near the Kordon. Pack passport and sunscreen. #travel", "travel"},
    {"Read: Clean Architecture", "Chapter 5 on dependency rules. Take notes on boundaries and the plugin architecture; compare with the hexagonal style we use in the billing service. #books #study", "study"},
    {"", "", ""},
    {"Quarterly report", "Collect figures from sales, write the summary, send the report to the client before Thursday.", "work"},
    {"Pay the bills", "Electricity, internet and water bills are due this week. #todo", "todo"},
    {"Workout plan", "Monday: legs. Wednesday: back. Friday: chest and a long run. #health #sport", "health"},
    {"Recipe: lentil soup", "Red lentils, onion, carrot, cumin. Simmer 25 minutes, blend, add lemon and a little chili.", "ideas"},
    {"Blog post draft", "Why offline-first apps feel faster: local writes, a queue, and sync in the background. Start with a story about a train ride without signal. #writing #ideas", "ideas"},
};

inline const SampleText kSamplesAr[] = {
    {"اجتماع الفريق الأسبوعي", "جدول الأعمال: حالة المشروع، موعد تسليم التقرير، ونقل المكتب. #عمل #work", "work"},
    {"قائمة التسوق", "حليب، خبز، بيض، قهوة وطماطم.", "shopping"},
    {"فكرة تطبيق", "تطبيق صغير يذكرك بشرب الماء ويعرض سلسلة الأيام المتتالية مع ملخص أسبوعي. #ideas", "ideas"},
    {"موعد طبيب الأسنان", "فحص دوري يوم الثلاثاء. أحضر بطاقة التأمين.", "health"},
    {"رحلة إلى إزمير", "الرحلة صباح الجمعة والفندق قريب من الكورنيش. لا تنس جواز السفر.", "travel"},
    {"Quarterly report", "Collect figures from sales and send the report before Thursday.", "work"},
};

inline const SampleText kSamplesJa[] = {
    {"週次チームミーティング", "議題：プロジェクトの状況、顧客レポートの締め切り、オフィスの移転。#work", "work"},
    {"買い物リスト", "牛乳、パン、卵、コーヒー豆、トマト。", "shopping"},
    {"アプリのアイデア", "水を飲むことを思い出させ、連続記録を表示する小さなアプリ。週ごとのまとめも追加したい。#ideas", "ideas"},
    {"歯医者の予約", "火曜日に定期検診。保険証を持っていくこと。", "health"},
    {"イズミル旅行", "金曜日の朝のフライト。パスポートと日焼け止めを忘れずに。#travel", "travel"},
    {"Quarterly report", "Collect figures from sales and send the report before Thursday.", "work"},
};

// count notes with ids 1..count, newest first, created from a few minutes to months before now.
// language "ar" or "ja" picks samples in that script (mixed with some English ones), others English.
inline QList<Note> sampleNotes(int count, const DateTime &now, const QString &language = QString())
{
    const SampleText *samples = kSamplesEn;
    int sampleCount = int(std::size(kSamplesEn));
    if (language == u"ar") {
        samples = kSamplesAr;
        sampleCount = int(std::size(kSamplesAr));
    } else if (language == u"ja") {
        samples = kSamplesJa;
        sampleCount = int(std::size(kSamplesJa));
    }
    const qint64 minuteUs = 60LL * 1000 * 1000;
    QList<Note> notes;
    notes.reserve(count);
    for (int i = 0; i < count; ++i) {
        const SampleText &s = samples[i % sampleCount];
        Note n;
        n.id = count - i;
        n.title = QString::fromUtf8(s.title);
        n.content = QString::fromUtf8(s.content);
        if (i >= sampleCount && !n.title.isEmpty())
            n.title += QStringLiteral(" %1").arg(i / sampleCount + 1);
        // 3 min, then growing gaps: today, this week, older.
        n.createdAt = now.addMicroseconds(-minuteUs * (3 + qint64(i) * i * 7));
        if (*s.category)
            n.categoryId = QString::fromUtf8(s.category);
        if (i % 5 == 1)
            n.aiSummary = QStringLiteral("Short summary of the note's main points");
        if (i % 9 == 4) {
            n.dueDate = now.addMicroseconds(minuteUs * 60 * 24 * (i % 20 + 1));
            n.isReminderSet = true;
        }
        n.isVoiceNote = i % 11 == 6;
        notes.append(n);
    }
    return notes;
}

// Device names on most notes, and due dates from three days before to three days after now on every
// third note (reminders on half of them), for the dashboard, board and calendar pictures.
inline void addOverviewDetails(QList<Note> &notes, const DateTime &now)
{
    const char *const devices[] = {"Work laptop", "Home desktop", "Phone", "Work laptop", ""};
    const qint64 hourUs = 3600LL * 1000 * 1000;
    for (int i = 0; i < notes.size(); ++i) {
        Note &n = notes[i];
        if (*devices[i % 5])
            n.deviceName = QString::fromUtf8(devices[i % 5]);
        if (i % 3 == 0) {
            n.dueDate = now.addMicroseconds(hourUs * (24 * (i % 7 - 3) - i % 5));
            n.isReminderSet = i % 2 == 0;
        }
    }
}

// A note of about `units` UTF-16 code units (ASCII, so as many bytes of UTF-8): paragraphs of plain text
// with the tag #imported at the start and the word "zebrafinch" in its last 100 characters.
inline Note largeNote(qint64 id, qsizetype units, const DateTime &now)
{
    const QString paragraph = QStringLiteral(
        "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore "
        "et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut "
        "aliquip ex ea commodo consequat.\n");
    const QString head = QStringLiteral("Imported log #imported\n");
    const QString tail = QStringLiteral("The last line names the zebrafinch.");
    QString content;
    content.reserve(units + paragraph.size());
    content += head;
    while (content.size() + paragraph.size() + tail.size() <= units)
        content += paragraph;
    content += tail;
    Note n;
    n.id = id;
    n.title = QStringLiteral("Imported log");
    n.content = content;
    n.createdAt = now.addMicroseconds(-60LL * 1000 * 1000);
    return n;
}

} // namespace tavrix::test
