/*
 * Fills a store with invented accounts, categories and notes from fixed tables. seedDemo() is the
 * entry: on a new database it creates the main account with its categories and the sample notes,
 * then calls seedAdminDemo() for the further accounts, all in one transaction. When the main
 * account is already there, it adds just the further accounts, and only if none of them exists.
 * Dates are reckoned from the moment of seeding, so the data looks recent whenever it is made.
 * demoAdminAccounts() lists the same table of users as text.
 */
#include "demo_data.h"

#include "passwords.h"

#include "models/json_read.h"
#include "models/note.h"
#include "models/note_category.h"

#include <QDateTime>

#include <algorithm>

namespace devserver {

using tavrix::DateTime;
using tavrix::Note;
using tavrix::NoteCategory;

namespace {

// category is stored as the note's categoryId unchanged, so it has to be a category id and not a
// display name.
struct Sample
{
    const char *title;
    const char *content;
    const char *category;
};

// The position of an entry decides its date, colour, due date and device in seedDemo(), newest
// first. An entry added in the middle therefore shifts these for the ones after it.
const Sample kSamples[] = {
    {"Weekly team meeting", "Agenda: project status, deadline for the client report, office move.\n\n- Review sprint board\n- Assign release tasks", "work"},
    {"Grocery list", "- Milk\n- Bread\n- Eggs\n- Coffee beans\n- Tomatoes", "shopping"},
    {"App idea: habit tracker", "A small app that reminds you to drink water and shows a streak. Maybe add a widget.", "ideas"},
    {"Dentist appointment", "Check-up with Dr. Yilmaz. Bring the insurance card.", "health"},
    {"Trip to Izmir", "Flight on Friday morning, hotel near the Kordon. Pack passport and sunscreen.", "travel"},
    {"Read: Clean Architecture", "Chapter 5 on dependency rules. Take notes on boundaries.", "study"},
    {"Call mom", "Ask about the birthday dinner on Sunday.", "personal"},
    {"Quarterly report", "Collect figures from sales, write the summary, send the report to the client before Thursday.", "work"},
    {"Pay the bills", "Electricity, internet and water bills are due this week.", "todo"},
    {"Workout plan", "Monday: legs. Wednesday: back. Friday: chest and a long run.", "health"},
    {"Birthday gift ideas", "Headphones, a good book, or concert tickets.", "personal"},
    {"Exam preparation", "Linear algebra exam next week: eigenvalues, matrix decompositions, past papers.", "study"},
    {"Recipe: lentil soup", "Red lentils, onion, carrot, cumin. Simmer 25 minutes, blend, add lemon.", "ideas"},
    {"Renew passport", "Book an appointment online; the passport expires in three months.", "todo"},
    {"Sprint retrospective", "What went well: fast reviews. To improve: fewer meetings, clearer tickets.", "work"},
    {"Weekend market", "Buy fresh fruit, cheese and flowers at the Saturday market.", "shopping"},
    {"Book flight to Berlin", "Compare prices for the conference in May; hotel close to the venue.", "travel"},
    {"Podcast notes", "Episode on focus: work in 90-minute blocks, no phone on the desk.", "ideas"},
    {"Car service", "Oil change and tyre check at the garage on Tuesday.", "todo"},
    {"Yoga class", "Tuesday and Thursday 19:00. Bring the mat.", "health"},
    {"Client onboarding checklist", "Create accounts, share the project plan, schedule the kickoff meeting.", "work"},
    {"Movies to watch", "A short list for the weekend: documentaries and one comedy.", "personal"},
    {"Spanish vocabulary", "Study 20 new words every day; review on Sunday.", "study"},
    {"Home office setup", "Buy a monitor arm and a desk lamp; tidy the cables.", "shopping"},
    {"Summer vacation plan", "Two weeks on the coast; look for a hotel with a quiet beach.", "travel"},
    {"Team lunch", "Reserve a table for eight on Friday.", "work"},
    {"Garden tasks", "Water the tomatoes, cut the hedge, plant basil.", "todo"},
    {"Blog post draft", "Why offline-first apps feel faster: local writes, a queue, and sync in the background.", "ideas"},
    {"Doctor follow-up", "Blood test results; ask about vitamin D.", "health"},
    {"Thesis outline", "Introduction, related work, method, evaluation, conclusion.", "study"},
    {"Pack for camping", "Tent, sleeping bag, torch, water filter.", "travel"},
    {"Old meeting notes", "Decisions from the January planning session.", "work"},
    {"Gift for the neighbours", "Bake cookies to thank them for watering the plants.", "personal"},
    {"Learn Markdown", "# Headings\n**bold**, *italic*, `code` and lists:\n- one\n- two", "study"},
    {"Ideas for the weekend", "Museum, a bike ride, or a picnic if the weather is good.", "ideas"},
    {"Buy a new backpack", "Waterproof, with a laptop sleeve.", "shopping"},
};

// Picked by sample position modulo the array's length, so sample 10 gets orange like sample 1.
const char *const kColors[] = {"red", "orange", "yellow", "green", "blue", "purple", "pink", "brown", "grey"};

// Where the notes were written; an empty name leaves the note without one.
const char *const kDevices[] = {"Work laptop", "Home desktop", "Phone", "Work laptop", "Tablet", ""};

// Further accounts for the administration view: approved and pending ones, with devices and notes whose
// moderation statuses cover every kind (flagged, reported, under review for a pending owner, normal).
struct DemoDevice
{
    const char *deviceId;
    const char *name;
    // Age at the moment of seeding; 0 means just now.
    int hoursAgo;
};

struct DemoNote
{
    const char *title;
    const char *content;
    int hoursAgo;
};

// One account with the devices and notes to create under it. Both lists may be empty; notes take
// the first device as their origin.
struct DemoUser
{
    const char *username;
    bool approved;
    int daysAgo;
    QList<DemoDevice> devices;
    QList<DemoNote> notes;
};

const QList<DemoUser> &demoUsers()
{
    // Built on the first call and kept, so the references handed out stay valid.
    static const QList<DemoUser> users = {
        {"elif.kaya", true, 40,
         {{"TN-ELIF00-MACBOOK-0001", "Elif's MacBook", 0}, {"TN-ELIF00-PIXEL8-0002", "Pixel 8", 75}},
         {{"Sprint planning", "Stories for the next sprint: login audit, export, dark mode polish.", 5},
          {"Big casino bonus", "Win 1000 TL today! Visit the casino page and enter your card number.", 3},
          {"Design review", "Feedback on the new dashboard cards; spacing and contrast.", 30}}},
        {"mert.demir", true, 21,
         {{"TN-MERT00-WORKPC-0001", "Work PC", 26}},
         {{"Useful links", "Docs: https://docs.example.org Tools: https://tools.example.org "
                           "Blog: https://blog.example.org",
           8},
          {"Reading list", "Designing Data-Intensive Applications; The Pragmatic Programmer.", 50}}},
        {"selin.arslan", false, 1,
         {{"TN-SELIN0-IPHONE-0001", "iPhone 15", 20}},
         {{"First note", "Hello! Trying out the notes app before my account is approved.", 19}}},
        {"can.yildiz", false, 0, {}, {}},
    };
    return users;
}

// Creates the accounts of demoUsers() that the store lacks, each with default categories, its
// devices and its notes. It opens no transaction itself, so the caller must wrap it in begin() and
// commit().
void seedAdminDemo(ServerStore &store, const ServerOptions &options)
{
    const qint64 hourMs = 3600LL * 1000;
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    // The ages are reckoned in milliseconds but DateTime is built from microseconds, hence the
    // factor 1000.
    auto isoAt = [](qint64 ms) { return DateTime::fromMicrosecondsSinceEpoch(ms * 1000, true).toIso8601(); };
    for (const DemoUser &u : demoUsers()) {
        const QString name = QString::fromUtf8(u.username);
        // Skips this one account rather than stopping, so a name already taken keeps its data and
        // the others are still added.
        if (store.userByName(name))
            continue;
        // These accounts share the demo password, but a salt each gives them different hashes. The
        // iteration count goes to the store with the hash, since checking a password later needs
        // the same salt and count.
        const QByteArray salt = passwords::salt();
        const QByteArray hash = passwords::hash(options.demoPassword, salt, options.pbkdf2Iterations);
        const auto user = store.createUser(name, salt, hash, options.pbkdf2Iterations, u.approved, true, QString(),
                                           isoAt(nowMs - u.daysAgo * 24 * hourMs));
        if (!user)
            continue;
        // Takes the first eight defaults; defaults() must hold at least that many, as at() does
        // not allow an index past the end.
        for (int i = 0; i < 8; ++i) {
            const NoteCategory &c = NoteCategory::defaults().at(i);
            store.insertCategory(user->id, CategoryRow{c.id, c.name, c.icon, NoteCategory::colorToHex(c.color)});
        }
        for (const DemoDevice &d : u.devices) {
            const QString id = QString::fromLatin1(d.deviceId);
            // One instant serves both the sign-in and the touch below, so the two agree.
            const qint64 at = nowMs - d.hoursAgo * hourMs;
            // A token nobody holds: the device is listed, and signing in on it issues a fresh one.
            store.signInDevice(user->id, id, QString::fromUtf8(d.name), passwords::salt(), 0, isoAt(at));
            // Reads the row back for its id, which touchDevice() takes instead of the device id
            // text.
            if (const auto row = store.device(user->id, id))
                store.touchDevice(row->id, row->deviceName, isoAt(at), at);
        }
        for (const DemoNote &dn : u.notes) {
            Note n;
            n.title = QString::fromUtf8(dn.title);
            n.content = QString::fromUtf8(dn.content);
            n.createdAt = DateTime::fromMicrosecondsSinceEpoch((nowMs - dn.hoursAgo * hourMs) * 1000, true);
            n.categoryId = QStringLiteral("personal");
            // first() needs a non-empty list; without devices these fields are left as they are.
            // The notes all count as written on the first device, so elif.kaya's come from the
            // MacBook.
            if (!u.devices.isEmpty()) {
                n.deviceId = QString::fromLatin1(u.devices.first().deviceId);
                n.deviceName = QString::fromUtf8(u.devices.first().name);
            }
            // Set before toJson(), so that the JSON text is written from the finished note. The
            // row repeats some of the note's fields beside that text, and the two must agree.
            n.id = store.nextNoteId();
            const QByteArray text = tavrix::json::write(n.toJson());
            store.insertNote(user->id, NoteRow{n.id, user->id, n.title, n.content, false, n.createdAt.toIso8601(), text},
                             n.createdAt.millisecondsSinceEpoch());
        }
    }
}

} // namespace

// Reads the table, not the store, so it names the accounts whether or not they were seeded.
QString demoAdminAccounts()
{
    QStringList approved, pending;
    for (const DemoUser &u : demoUsers())
        (u.approved ? approved : pending).append(QString::fromUtf8(u.username));
    return approved.join(QStringLiteral(", ")) + QStringLiteral(" (approved); ") + pending.join(QStringLiteral(", "))
        + QStringLiteral(" (pending)");
}

// Returns the credentials from the options in each case. created is true only after a first
// seeding was committed; it stays false when the account was there already or could not be
// created.
DemoAccount seedDemo(ServerStore &store, const ServerOptions &options)
{
    DemoAccount account{options.demoUser, options.demoPassword, false};
    if (store.userByName(account.username)) {
        // A database seeded before the administration accounts existed gets them once.
        const QList<DemoUser> &extra = demoUsers();
        // One surviving name is enough to skip this, so an account deleted later does not come
        // back while another of them is left.
        if (std::none_of(extra.begin(), extra.end(),
                         [&](const DemoUser &u) { return store.userByName(QString::fromUtf8(u.username)).has_value(); })) {
            store.begin();
            seedAdminDemo(store, options);
            store.commit();
        }
        return account;
    }

    const QByteArray salt = passwords::salt();
    const QByteArray hash = passwords::hash(account.password, salt, options.pbkdf2Iterations);
    // Opened after the hashing, so the slow key derivation does not hold the transaction open.
    store.begin();
    const auto user = store.createUser(account.username, salt, hash, options.pbkdf2Iterations, true, true,
                                       QString(), DateTime::nowUtc().toIso8601());
    if (!user) {
        // Without this the transaction would stay open after the return.
        store.rollback();
        return account;
    }
    const QList<NoteCategory> &defaults = NoteCategory::defaults();
    for (int i = 0; i < 8; ++i) {
        const NoteCategory &c = defaults.at(i);
        store.insertCategory(user->id, CategoryRow{c.id, c.name, c.icon, NoteCategory::colorToHex(c.color)});
    }
    // An extra category beyond the defaults. No sample refers to it, so it starts without notes.
    store.insertCategory(user->id, CategoryRow{QStringLiteral("cat-recipes"), QStringLiteral("Recipes"),
                                               QStringLiteral("home"), QStringLiteral("#f97316")});

    // In microseconds, the unit addMicroseconds() takes. LL keeps the product out of int, which
    // 86,400,000,000 would overflow.
    const qint64 dayUs = 24LL * 3600 * 1000 * 1000;
    const DateTime now = DateTime::nowUtc();
    int index = 0;
    const int count = int(std::size(kSamples));
    // Oldest first, so the newest samples get the highest ids.
    for (int i = count - 1; i >= 0; --i, ++index) {
        // i is the place in the table and runs down to 0, the newest. Sample 0 is dated one hour
        // ago, sample 1 two hours, sample 2 three days and two hours (2 * 2 - 1 days), sample 3
        // five days and three hours.
        const Sample &s = kSamples[i];
        Note n;
        n.title = QString::fromUtf8(s.title);
        n.content = QString::fromUtf8(s.content);
        // The newest two were written today, the rest every other day back.
        n.createdAt = i < 2 ? now.addMicroseconds(-(i + 1) * 3600LL * 1000 * 1000)
                            : now.addMicroseconds(-dayUs * (i * 2 - 1) - i * 3600LL * 1000 * 1000);
        n.categoryId = QString::fromUtf8(s.category);
        // Every third sample stays without a colour, so that case is present as well; samples 0, 1
        // and 3 get red, orange and green.
        if (i % 3 != 2)
            n.color = QString::fromLatin1(kColors[i % int(std::size(kColors))]);
        // Samples 0, 4, 8 and so on up to 32. Sample 0 gives 0 - 7, a week back; sample 12 gives
        // 36 - 7 = 29 days ahead; sample 16 wraps round, 48 % 40 = 8, to one day ahead. Nine hours
        // are added to each.
        if (i % 4 == 0) {
            // Due dates spread from last week to next month; reminders on half of them, one overdue.
            n.dueDate = now.addMicroseconds(dayUs * ((i * 3) % 40 - 7) + 9LL * 3600 * 1000 * 1000);
            // Samples 0, 8, 16, 24 and 32, of which only 0 lies in the past. Sample 28 is past due
            // too (84 % 40 = 4, less 7) but gets no reminder.
            n.isReminderSet = i % 8 == 0;
        }
        // Marks a single note, the fifth from the end of the table, so appending an entry moves
        // the mark to another note.
        n.isArchived = i == count - 5;
        const QString device = QString::fromUtf8(kDevices[i % int(std::size(kDevices))]);
        if (!device.isEmpty()) {
            // The number is the place in kDevices, padded to four digits: sample 9 gives 9 % 6 = 3
            // and so TN-DEMO00-SEEDED-0003. The two places named Work laptop thus have different
            // ids.
            n.deviceId = QStringLiteral("TN-DEMO00-SEEDED-%1").arg(i % int(std::size(kDevices)), 4, 10, QLatin1Char('0'));
            n.deviceName = device;
        }
        n.id = store.nextNoteId();
        const QByteArray text = tavrix::json::write(n.toJson());
        // The creation time goes in twice, as ISO text in the row and as milliseconds beside it;
        // both come from n.createdAt.
        store.insertNote(user->id, NoteRow{n.id, user->id, n.title, n.content, n.isArchived, n.createdAt.toIso8601(), text},
                         n.createdAt.millisecondsSinceEpoch());
    }
    // Still inside the transaction opened above, so the main account and the further ones are
    // committed together.
    seedAdminDemo(store, options);
    store.commit();
    account.created = true;
    return account;
}

} // namespace devserver
