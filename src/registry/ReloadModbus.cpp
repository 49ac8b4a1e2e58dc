/*
 * Rebuilds the variable registry from the configuration database through a Rebuild object whose
 * run fixes the order of the passes. First the registry is reset. A walk of TagVariable then
 * appends the parallel name=value lists, the alarm points and the kind counts, and it sets counter
 * rows aside. Next comes a counter pass over those rows, then the MQTTTopics publish settings, the
 * per-kind and clock record tables and the log schedules. The order matters because the table
 * passes read the counts and the topic map filled before them, and every indexOf looks in the
 * value list that the first walk built. A row that throws is logged and dropped whole, and the
 * RebuildLog is written once at the end. RebuildAlarmPoints repeats the alarm part on its own.
 */
#include "registry/ReloadModbus.h"

#include "common/AppException.h"
#include "common/ValueKind.h"
#include "platform/Clock.h"
#include "platform/ComponentList.h"
#include "platform/FileLog.h"
#include "platform/MarkedTimer.h"
#include "registry/CaselessName.h"
#include "registry/DeviceAddressText.h"
#include "registry/FormulaRows.h"
#include "registry/ReloadRows.h"
#include "registry/RebuildLog.h"
#include "registry/RegisterConversion.h"
#include "registry/ReloadRules.h"
#include "registry/VariableRegistry.h"
#include "text/NumberText.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <exception>

namespace qr {

using reload::Col;
using reload::RowReader;

namespace {

// DataType text that marks a program variable; any other DataType counts the row as a device
// variable.
const QString ProgramVariables = QStringLiteral("Program Variables");
const QString StandardModbus = QStringLiteral("Standard Modbus");
const QString EnronModbus = QStringLiteral("Enron Modbus");
// RefreshInterval text, compared exactly and untrimmed, that marks a variable logged on every
// update rather than on a schedule.
const QString LogOnUpdate = QStringLiteral("MQ");
const QString Eq = QStringLiteral("=");

// The saved view each value kind is read from, in value-kind order.
const std::array<QString, ValueKindCount> KindViews{
    QStringLiteral("ViewStringVar"), QStringLiteral("ViewCoilVar"), QStringLiteral("View16Var"),
    QStringLiteral("View16UVar"),    QStringLiteral("View32Var"),   QStringLiteral("View32UVar"),
    QStringLiteral("ViewF32Var"),    QStringLiteral("ViewFloVar"),  QStringLiteral("ViewDobVar"),
    QStringLiteral("ViewM1Var")};

// ASCII string variables are never logged on update and skip the function-code checks of
// fillDevice.
constexpr int KindAscii = int(ValueKind::AsciiString);

enum class ClockGroup { None, Date, Time, DateTime };

// Compared as the clock views compare them: letter case ignored.
ClockGroup clockGroup(const QString& display)
{
    const auto is = [&display](const QString& text) { return display.compare(text, Qt::CaseInsensitive) == 0; };
    if (is(kind::FunctionDate) || is(kind::FunctionYear) || is(kind::FunctionMonth) || is(kind::FunctionDay))
        return ClockGroup::Date;
    if (is(kind::FunctionTime) || is(kind::FunctionHour) || is(kind::FunctionMinute) || is(kind::FunctionSecond))
        return ClockGroup::Time;
    if (is(kind::FunctionDateTime)) return ClockGroup::DateTime;
    return ClockGroup::None;
}

QString shown(const QString& text) { return FileLog::name(text); }

// A whole-number column of a variable row; a value that is no whole number
// gives 0 and is told in the rebuild's log.
int readInt(const RowReader& row, Col c, int id, const QString& notes, reload::RebuildLog& log)
{
    bool ok = true;
    const int v = row.integer(c, ok);
    if (!ok)
        log.variableColumn(id, notes, QStringLiteral("has no whole number in"), QString::fromLatin1(reload::columnName(c)),
                           row.text(c), QStringLiteral("; 0 is used"));
    return v;
}

// MinValue and MaxValue of an alarm point, written as number texts.
QString numberText(const RowReader& row, Col c, int id, const QString& notes, reload::RebuildLog& log)
{
    const QVariant v = row.raw(c);
    // A null column gives "0" silently; only text that is not a number is logged.
    if (v.isNull()) return QStringLiteral("0");
    double d = 0;
    // A parsed number is written again through FloatToStr and cut to LimitCapacity, so the stored
    // limit text is in one uniform form.
    if (TryStrToFloat(v.toString(), d)) return cutText(FloatToStr(d), LimitCapacity);
    log.variableColumn(id, notes, QStringLiteral("has no number in"), QString::fromLatin1(reload::columnName(c)),
                       v.toString(), QStringLiteral("; 0 is used"));
    return QStringLiteral("0");
}

// The alarm record of a variable row with EnableAlarm set; none otherwise.
// The value index is left to the caller.
std::optional<AlarmPoint> alarmPointOf(const RowReader& row, int id, const QString& notes, reload::RebuildLog& log)
{
    if (!row.flag(Col::EnableAlarm)) return std::nullopt;
    AlarmPoint a;
    a.ID = id;
    a.DataDisplay = cutText(row.text(Col::DataDisplay));
    a.IsAlarm = row.flag(Col::IsAlarm);
    a.MinValue = numberText(row, Col::MinValue, id, notes, log);
    a.LowLimit = cutText(row.text(Col::LowLimit), LimitCapacity);
    a.LowMessage = cutText(row.text(Col::LowMessage));
    a.HighLimit = cutText(row.text(Col::HighLimit), LimitCapacity);
    a.MaxValue = numberText(row, Col::MaxValue, id, notes, log);
    a.HighMessage = cutText(row.text(Col::HighMessage));
    a.EnableSound = row.flag(Col::EnableSound);
    a.SoundClip = cutText(row.text(Col::SoundClip));
    return a;
}

// Publish settings of a variable from its MQTTTopics row: the first row by
// TopicID whose Notes equals the name (ignoring case, as the name lookups do).
struct TopicSettings {
    QString PublishName;
    int QOS = 0;
    int DUP = 0;
    int Retain = 0;
};
using TopicMap = QHash<CaselessKey, TopicSettings>;

// Rows come in TopicID order and a later row whose Notes matches an earlier one in any letter case
// is skipped, so the first row wins.
TopicMap loadTopicSettings(const QSqlDatabase& db, reload::RebuildLog& log)
{
    TopicMap map;
    RowReader row(db, QStringLiteral("MQTTTopics"), {Col::Notes, Col::PublishName, Col::QOS, Col::DUP, Col::Retain},
                  QStringLiteral("ORDER BY TopicID"));
    while (row.next()) {
        const CaselessKey key(row.text(Col::Notes));
        if (map.contains(key)) continue;
        TopicSettings s;
        s.PublishName = row.text(Col::PublishName);
        bool ok = true;
        for (auto [col, field] : {std::pair{Col::QOS, &s.QOS}, {Col::DUP, &s.DUP}, {Col::Retain, &s.Retain}}) {
            *field = row.integer(col, ok);
            if (!ok)
                log.topicsColumn(row.text(Col::Notes), QStringLiteral("has no whole number in"),
                                 QString::fromLatin1(reload::columnName(col)), QStringLiteral("; 0 is used"));
        }
        map.insert(key, s);
    }
    return map;
}

int countRows(const QSqlDatabase& db, const QString& table)
{
    QSqlQuery q(db);
    // A failed query or an empty result stops the whole rebuild with a database error naming the
    // table.
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) || !q.next())
        throw databaseError(table + QStringLiteral(": ") + q.lastError().text());
    return q.value(0).toInt();
}

// What the counter walk needs of a "Function Counter" row.
struct CounterRow {
    int ID = 0;
    QString Notes;
    QString Scaling;
    QString DefaultData;
    QString TagDataFormat;
    QString RefreshInterval;
};

// Holds the state that the passes of one rebuild share: the counter rows set aside by the first
// walk, the topic map and the log. It is made and run once per ReloadModbus call.
class Rebuild {
public:
    Rebuild(const QSqlDatabase& db, VariableRegistry& r, const ReloadContext& ctx) : m_db(db), m_r(r), m_ctx(ctx) {}

    void run()
    {
        m_r.reset(m_ctx.operatorName); // counts, tables and lists; the history queue is kept
        // MailConfigCount is the only count taken straight from a table rather than from the
        // walks.
        m_r.MailConfigCount = countRows(m_db, QStringLiteral("MailConfig"));
        firstWalk();
        counterWalk();
        // Loaded after the first walk because only fillRecord, used by the table passes, reads it.
        m_topics = loadTopicSettings(m_db, m_log);
        kindTables();
        clockTables();
        logSchedules();
        m_log.flush();
    }

private:
    // Initial values, topic maps, alarm points and kind counts, one row at a
    // time in ID order.
    void firstWalk()
    {
        RowReader row(m_db, QStringLiteral("TagVariable"),
                      {Col::ID, Col::Notes, Col::TopicName, Col::EncryptionKey, Col::DecryptionKey, Col::DefaultData,
                       Col::Scaling, Col::PublishName, Col::MesssageFormat, Col::DataType, Col::DataDisplay,
                       Col::TagDataFormat, Col::RefreshInterval, Col::EnableAlarm, Col::IsAlarm, Col::MinValue,
                       Col::LowLimit, Col::LowMessage, Col::HighLimit, Col::MaxValue, Col::HighMessage,
                       Col::EnableSound, Col::SoundClip},
                      QStringLiteral("ORDER BY ID"));
        while (row.next()) {
            // An ID that is not a number becomes 0 here.
            const int id = row.text(Col::ID).toInt();
            const QString notes = row.text(Col::Notes);
            // Anything a row throws drops just that row, and because firstWalkRow writes nothing
            // before its last possible failure, the lists stay parallel.
            try {
                firstWalkRow(row, id, notes);
            } catch (const AppException& e) {
                m_log.variable(id, notes, QStringLiteral("was left out: ") + e.message());
            } catch (const std::exception& e) {
                m_log.variable(id, notes, QStringLiteral("was left out: ") + QString::fromLocal8Bit(e.what()));
            }
        }
    }

    void firstWalkRow(const RowReader& row, int id, const QString& notes)
    {
        // Everything is worked out before the first list is written, so a row
        // is either taken whole or not at all and the parallel lists stay
        // parallel.
        const QString topicName = row.text(Col::TopicName);
        // The trimmed topic decides subscription, while the untrimmed text decides counting below:
        // a topic of "  " is not subscribed, yet it still returns before the counts.
        const QString topic = topicName.trimmed();
        const QString defaultData = row.text(Col::DefaultData);
        const QString scaling = row.text(Col::Scaling);
        const QString display = row.text(Col::DataDisplay);
        const QString publishName = row.text(Col::PublishName);
        const QString publish = publishName.trimmed();

        int encryptionKey = 0, decryptionKey = 0;
        reload::SubscribeSources sources;
        // Keys and sources are read only for subscribed rows, so a bad key on any other row is
        // never logged.
        if (!topic.isEmpty()) {
            encryptionKey = readInt(row, Col::EncryptionKey, id, notes, m_log);
            decryptionKey = readInt(row, Col::DecryptionKey, id, notes, m_log);
            sources = reload::subscribeSources(defaultData, scaling);
        }
        const QString value = reload::initialValue(notes, display, defaultData);

        const int kindIndex = formulaKindOf(display);
        const ClockGroup clock = clockGroup(display);
        // Counter rows are known even though they have no formula kind and no clock group.
        if (kindIndex < 0 && clock == ClockGroup::None && display != kind::FunctionCounter)
            m_log.variable(id, notes, QStringLiteral("has the unknown kind \"%1\"; no kind counts it").arg(shown(display)));

        std::optional<AlarmPoint> alarm = alarmPointOf(row, id, notes, m_log);

        if (!topic.isEmpty()) {
            // Each subscribed topic gets one "topic=" entry in all five lists, keeping them
            // index-aligned.
            m_r.RequestList.append(topic + Eq + notes);
            m_r.EncryptorList.append(topic + Eq + QString::number(encryptionKey));
            m_r.DecryptorList.append(topic + Eq + QString::number(decryptionKey));
            m_r.ScalingList.append(topic + Eq + sources.scaling);
            m_r.JSONPairList.append(topic + Eq + sources.jsonPair);
        }
        if (!publish.isEmpty()) {
            // TopicNameList is keyed by the trimmed name but holds the untrimmed publish name; the
            // other two lists are keyed by the trimmed publish name.
            m_r.TopicNameList.append(notes.trimmed() + Eq + publishName);
            m_r.PublishList.append(publish + Eq + notes);
            m_r.FormatList.append(publish + Eq + row.text(Col::MesssageFormat).trimmed());
        }
        const QString entry = notes + Eq + value;
        // Both lists get the same entry, so an index found in one is valid in the other.
        m_r.CurrentValues.append(entry);
        m_r.PreviousValues.append(entry);

        if (alarm) {
            // Looked up only after the append above, so the variable's own entry is in the list.
            alarm->ValueIndex = m_r.indexOf(notes);
            m_r.AlarmPoints.push_back(std::move(*alarm));
        }

        // Variables fed by a subscription are counted nowhere; a topic of
        // blanks only is neither subscribed nor counted.
        if (!topicName.isEmpty()) return;
        // Counters are handled after the walk because their Scaling may name a variable with a
        // later ID, which indexOf can find only once every row is in.
        if (display == kind::FunctionCounter)
            m_counters.push_back({id, notes, scaling, defaultData, row.text(Col::TagDataFormat),
                                  row.text(Col::RefreshInterval)});
        KindCounts& counts = m_r.Counts;
        // Clock groups are counted only for program variables; a device row of unknown kind adds
        // to no count.
        if (row.text(Col::DataType) != ProgramVariables) {
            if (kindIndex >= 0) ++counts.DeviceKindCount[size_t(kindIndex)];
            return;
        }
        if (kindIndex >= 0) ++counts.ProgramKindCount[size_t(kindIndex)];
        else if (clock == ClockGroup::Date) ++counts.DateKindCount;
        else if (clock == ClockGroup::Time) ++counts.TimeKindCount;
        else if (clock == ClockGroup::DateTime) ++counts.DateTimeKindCount;
    }

    // Generator entries of the counter and random variables, then their
    // timers.
    void counterWalk()
    {
        for (const CounterRow& c : m_counters) {
            const int n = m_r.indexOf(c.Notes);
            if (n >= 0) {
                const QString gen = QString::number(n);
                // When Scaling names a known variable, a counter at index 7 with Scaling "Pump"
                // adds "_7=Pump" to both value lists, plus "_7=0" to ScalingList when
                // TagDataFormat is "0", or "_7=1" otherwise.
                if (!c.Scaling.isEmpty() && m_r.indexOf(c.Scaling) >= 0) {
                    const QString entry = QLatin1Char('_') + gen + Eq + c.Scaling;
                    m_r.CurrentValues.append(entry);
                    m_r.PreviousValues.append(entry);
                    const bool restartEachPeriod = c.TagDataFormat.trimmed() == QLatin1String("0");
                    m_r.ScalingList.append(QLatin1Char('_') + gen + (restartEachPeriod ? QStringLiteral("=0")
                                                                                        : QStringLiteral("=1")));
                } else {
                    // Otherwise the counter is a random generator: the minimum goes to
                    // CurrentValues and the maximum to PreviousValues. With DefaultData "50" and
                    // no Scaling this gives "RANDOM_7=0" and "RANDOM_7=50", and the counter's own
                    // entry is reset to "=0".
                    const QString name = QStringLiteral("RANDOM_") + gen + Eq;
                    QString minimum = QStringLiteral("0");
                    QString maximum = QStringLiteral("100");
                    if (!c.DefaultData.isEmpty()) {
                        maximum = c.DefaultData;
                        if (!c.Scaling.isEmpty()) minimum = c.Scaling;
                    }
                    m_r.CurrentValues.append(name + minimum);
                    m_r.PreviousValues.append(name + maximum);
                    m_r.CurrentValues.setText(n, c.Notes + QStringLiteral("=0"));
                    m_r.PreviousValues.setText(n, c.Notes + QStringLiteral("=0"));
                }
            }
            makeCounterTimer(c, n);
        }
    }

    void makeCounterTimer(const CounterRow& c, int n)
    {
        const CounterTimerHost& host = m_ctx.counterTimers;
        // Without a component list no timer is made and nothing is logged.
        if (!host.components) return;
        // The name depends only on the row ID, so a later rebuild finds and reuses the timer of
        // the same row.
        const QString name = QStringLiteral("PollData") + QString::number(c.ID);
        MarkedTimer* timer = host.components->findAs<MarkedTimer>(name);
        bool ok = false;
        // Trimmed and parsed in base 10, so " 250 " gives 250, while "0", a negative number or
        // non-numeric text gives no timer.
        const int interval = c.RefreshInterval.trimmed().toInt(&ok, 10);
        if (!ok || interval <= 0) {
            // No timer rather than one that ticks at a wrong pace or, left
            // over from an earlier rebuild, with a Tag that now names another
            // entry.
            if (timer) host.components->freeByName(name);
            m_log.variable(c.ID, c.Notes, QStringLiteral("has no whole number of milliseconds in RefreshInterval "
                                                      "(\"%1\"); the counter does not run")
                                           .arg(shown(c.RefreshInterval)));
            return;
        }
        // A timer of another kind under this name is freed and a paced one is made in its place.
        if (timer && timer->kind() != MarkedTimer::Kind::Paced) {
            host.components->freeByName(name);
            timer = nullptr;
        }
        if (!timer) {
            timer = new MarkedTimer(name, interval, MarkedTimer::Kind::Paced, host.owner);
            host.components->add(timer, name, n);
        }
        // Left disabled because the rebuild starts no timer. Both the timer's own tag and its tag
        // in the component list point at the counter's value index.
        timer->setEnabled(false);
        timer->setInterval(interval);
        timer->setTag(n);
        ComponentList::setTag(timer, n);
        // Bound again on every rebuild, for a reused timer as well as a new one.
        if (host.bindHandler) host.bindHandler(*timer);
    }

    // Fills the fields that every record kind shares.
    void fillRecord(VariableRecord& rec, const RowReader& row, int id, const QString& notes, int kindIndex,
                    bool presetPublish)
    {
        const QString defaultData = row.text(Col::DefaultData);
        rec.Notes = cutText(notes);
        rec.Scaling = cutText(row.text(Col::Scaling).trimmed());
        rec.DataDisplay = cutText(row.text(Col::DataDisplay));
        rec.TagDataFormat = cutText(row.text(Col::TagDataFormat));
        rec.DefaultData = cutText(defaultData);
        // LastPublished starts as the cut DefaultData; DDE and clock records change it after this
        // call.
        rec.LastPublished = rec.DefaultData;
        // Needs a non-ASCII kind, the DataLogger flag and the log-on-update mark. Clock records
        // pass -1, so they can qualify too.
        rec.LogEveryUpdate =
            kindIndex != KindAscii && row.flag(Col::DataLogger) && row.text(Col::RefreshInterval) == LogOnUpdate;

        const QString viewPublish = row.text(Col::PublishName);
        auto fromView = [&] {
            rec.PublishName = cutText(viewPublish);
            rec.QOS = readInt(row, Col::QOS, id, notes, m_log);
            rec.DUP = readInt(row, Col::DUP, id, notes, m_log);
            rec.Retain = readInt(row, Col::Retain, id, notes, m_log);
        };
        // Only DDE UInt16 records are preset, and then only name and QOS; DUP and Retain keep
        // their defaults unless a topic row supplies them.
        if (presetPublish) {
            rec.PublishName = cutText(viewPublish);
            rec.QOS = readInt(row, Col::QOS, id, notes, m_log);
        }
        // A topic row with a non-blank PublishName overrides all four fields. A topic row with a
        // blank name leaves the fields as they are and the view's values go unused. With no topic
        // row, the view's values are taken when its PublishName is not empty.
        const auto it = m_topics.constFind(CaselessKey::view(notes));
        if (it == m_topics.cend()) {
            if (!viewPublish.isEmpty()) fromView();
        } else if (!it->PublishName.trimmed().isEmpty()) {
            rec.PublishName = cutText(it->PublishName);
            rec.QOS = it->QOS;
            rec.DUP = it->DUP;
            rec.Retain = it->Retain;
        }
        rec.ValueIndex = m_r.indexOf(notes);
    }

    // Device fields, only while the device link is enabled. The register
    // fields are used only when they agree with the row's device address, so
    // a hand-edited row never reads a register that its address does not name.
    void fillDevice(DeviceVariableRecord& rec, const RowReader& row, int id, const QString& notes, int kindIndex)
    {
        if (!m_ctx.deviceLinkEnabled) return;
        const QString dataType = row.text(Col::DataType);
        const int width = dataType == StandardModbus ? 16 : dataType == EnronModbus ? 32 : 0;
        // All three fields are read, and logged if they are not whole numbers, before the address
        // is parsed.
        const struct {
            int topicId, functionCode, addressRegister;
        } fields{readInt(row, Col::TopicID, id, notes, m_log), readInt(row, Col::FunctionCode, id, notes, m_log),
                 readInt(row, Col::AddressRegister, id, notes, m_log)};
        const QString scaling = row.text(Col::Scaling);
        // Read as the variable editor reads it when it saves the row: the
        // parts the text leaves out are the row's own fields.
        DeviceAddress address;
        try {
            // On a malformed address the record is still added to its table with its device fields
            // left unset.
            address = parseDeviceAddress(scaling);
        } catch (const AppException&) {
            m_log.variable(id, notes, QStringLiteral("has the malformed device address \"%1\"; it is not read")
                                       .arg(shown(scaling)));
            return;
        }
        if (!address.agreesWith(fields.topicId, fields.functionCode, fields.addressRegister)) {
            m_log.variable(id, notes, QStringLiteral("has device fields %1@%2#%3 that differ from its device address "
                                                  "\"%4\"; it is not read until it is saved again")
                                       .arg(QString::number(fields.topicId), QString::number(fields.functionCode),
                                            QString::number(fields.addressRegister), shown(scaling)));
            return;
        }
        // A protocol or function code that the poll does not read still gives
        // the variable its fields: the poll then stores the raw number 0 on
        // every tick instead of leaving the initial value standing.
        if (width == 0) {
            m_log.variable(id, notes, QStringLiteral("has the unknown device protocol \"%1\"; nothing is read and it "
                                                  "shows 0")
                                       .arg(shown(dataType)));
        } else if (kindIndex != KindAscii && fields.functionCode <= 0) {
            // an address without "#" on a row that never had a function code
            m_log.variable(id, notes, QStringLiteral("has no Modbus function code (device address \"%1\"); it is "
                                                  "not read")
                                       .arg(shown(scaling)));
        } else if (kindIndex != KindAscii
                   && planRegisterReads(kindIndex, width, fields.functionCode, fields.addressRegister).message
                          == ReadMessage::None) {
            m_log.variable(id, notes, QStringLiteral("has function code %1, which its kind does not read over %2; "
                                                  "nothing is read and it shows 0")
                                       .arg(QString::number(fields.functionCode), shown(dataType)));
        }
        rec.ProtocolWidth = width;
        rec.TopicID = fields.topicId;
        rec.FunctionCode = fields.functionCode;
        rec.AddressRegister = fields.addressRegister;
    }

    template <class F>
    void eachViewRow(const QString& view, F&& f)
    {
        RowReader row(m_db, view,
                      {Col::ID, Col::Notes, Col::TopicName, Col::DefaultData, Col::Scaling, Col::DataType,
                       Col::DataDisplay, Col::TagDataFormat, Col::RefreshInterval, Col::DataLogger, Col::PublishName,
                       Col::QOS, Col::DUP, Col::Retain, Col::TopicID, Col::FunctionCode, Col::AddressRegister});
        while (row.next()) {
            const int id = row.text(Col::ID).toInt();
            const QString notes = row.text(Col::Notes);
            try {
                f(row, id, notes);
            } catch (const AppException& e) {
                m_log.variable(id, notes, QStringLiteral("was left out of its table: ") + e.message());
            } catch (const std::exception& e) {
                m_log.variable(id, notes, QStringLiteral("was left out of its table: ") + QString::fromLocal8Bit(e.what()));
            }
        }
    }

    // Program, DDE and device records, kind by kind. One walk of a kind's view
    // serves both its program and its device rows: they go to different
    // tables, so the order within each table is that of two separate walks.
    void kindTables()
    {
        for (int k = 0; k < ValueKindCount; ++k) {
            // A kind with no counted rows skips its view query entirely.
            const bool programs = m_r.Counts.ProgramKindCount[size_t(k)] > 0;
            const bool devices = m_r.Counts.DeviceKindCount[size_t(k)] > 0;
            if (!programs && !devices) continue;
            eachViewRow(KindViews[size_t(k)], [&](const RowReader& row, int id, const QString& notes) {
                // The rule the variable editor's save check asks files the
                // row; a row of another kind that a view yields is not taken.
                const FormulaWork work =
                    formulaWork({notes, row.text(Col::DataType), row.text(Col::DataDisplay), row.text(Col::Scaling),
                                 row.text(Col::DefaultData), row.text(Col::TopicName)});
                // The view can yield rows that the save rule files under another kind or under no
                // table; those are skipped.
                if (work.kind != k || work.table == FormulaTable::None) return;
                const bool program = work.table != FormulaTable::Device;
                // The counts come from the first walk, which counts only rows without a topic
                // name, so a side with no count takes no rows.
                if (program ? !programs : !devices) return;
                if (program) {
                    const bool dde = work.table == FormulaTable::Dde;
                    VariableRecord rec;
                    fillRecord(rec, row, id, notes, k, dde && k == int(ValueKind::UInt16));
                    if (dde) {
                        // DDE records start with LastPublished "0" whatever their DefaultData.
                        rec.LastPublished = QStringLiteral("0");
                        m_r.DdeTable.push_back(std::move(rec));
                    } else {
                        m_r.ProgramTables[size_t(k)].push_back(std::move(rec));
                    }
                    return;
                }
                DeviceVariableRecord rec;
                fillRecord(rec, row, id, notes, k, false);
                fillDevice(rec, row, id, notes, k);
                m_r.DeviceTables[size_t(k)].push_back(std::move(rec));
            });
        }
    }

    // Clock records always lose their DefaultData, and keepLastPublished decides whether
    // LastPublished keeps the value fillRecord gave it.
    void clockTable(int count, const QString& view, std::vector<VariableRecord>& table, bool keepLastPublished)
    {
        if (count <= 0) return;
        eachViewRow(view, [&](const RowReader& row, int id, const QString& notes) {
            VariableRecord rec;
            fillRecord(rec, row, id, notes, -1, false);
            rec.DefaultData.clear();
            if (!keepLastPublished) rec.LastPublished.clear();
            table.push_back(std::move(rec));
        });
    }

    void clockTables()
    {
        clockTable(m_r.Counts.DateKindCount, QStringLiteral("ViewItemDate"), m_r.DateFunctionTable, true);
        clockTable(m_r.Counts.TimeKindCount, QStringLiteral("ViewItemTime"), m_r.TimeFunctionTable, true);
        // Date-and-time records start with an empty LastPublished, unlike date and time records.
        clockTable(m_r.Counts.DateTimeKindCount, QStringLiteral("ViewItem"), m_r.DateTimeFunctionTable, false);
    }

    // Scheduled logs, and the variables logged on every update.
    void logSchedules()
    {
        // One time for every schedule, so all of them count their first period from the same
        // moment.
        const qint64 now = Clock::instance().monotonicMs();
        RowReader row(m_db, QStringLiteral("ViewActive"), {Col::ID, Col::Notes, Col::RefreshInterval});
        int rows = 0;
        while (row.next()) {
            ++rows;
            const int id = row.text(Col::ID).toInt();
            const QString notes = row.text(Col::Notes);
            const QString schedule = row.text(Col::RefreshInterval);
            // A log-on-update row joins SaveDataList as "notes=ID" and gets no schedule.
            if (schedule == LogOnUpdate) {
                m_r.SaveDataList.append(notes + Eq + QString::number(id));
                continue;
            }
            LogSchedule s;
            s.ID = id;
            s.Schedule = cutText(schedule);
            s.LastLogTick = now;
            s.ValueIndex = m_r.indexOf(notes);
            m_r.LogSchedules.push_back(std::move(s));
        }
        // Counts every row of ViewActive, including the log-on-update ones: 3 rows with one of
        // those give 2 schedules and a count of 3.
        m_r.LogScheduleCount = rows;
    }

    // These references come from ReloadModbus, whose temporary Rebuild does not outlive the call.
    const QSqlDatabase& m_db;
    VariableRegistry& m_r;
    const ReloadContext& m_ctx;
    std::vector<CounterRow> m_counters;
    TopicMap m_topics;
    reload::RebuildLog m_log; // written when the rebuild ends
};

} // namespace

void ReloadModbus(const QSqlDatabase& db, VariableRegistry& registry, const ReloadContext& context)
{
    Rebuild(db, registry, context).run();
}

int RebuildAlarmPoints(const QSqlDatabase& db, VariableRegistry& registry)
{
    reload::RebuildLog log;
    std::vector<AlarmPoint> points;
    RowReader row(db, QStringLiteral("TagVariable"),
                  {Col::ID, Col::Notes, Col::DataDisplay, Col::EnableAlarm, Col::IsAlarm, Col::MinValue, Col::LowLimit,
                   Col::LowMessage, Col::HighLimit, Col::MaxValue, Col::HighMessage, Col::EnableSound, Col::SoundClip},
                  QStringLiteral("ORDER BY ID"));
    while (row.next()) {
        const int id = row.text(Col::ID).toInt();
        const QString notes = row.text(Col::Notes);
        std::optional<AlarmPoint> alarm = alarmPointOf(row, id, notes, log);
        if (!alarm) continue;
        alarm->ValueIndex = registry.indexOf(notes);
        points.push_back(std::move(*alarm));
    }
    // The old points are replaced only after every row has been read, so a read that throws leaves
    // them in place.
    registry.AlarmPoints = std::move(points);
    return int(registry.AlarmPoints.size());
}

} // namespace qr
