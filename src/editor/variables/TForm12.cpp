/*
 * Edits one device path in a form and, on OK, copies every widget value back into m_row and stores
 * it through DevicePaths::post. Keys the form does not show, such as TopicID, stay in m_row and go
 * to post, which chooses update or insert by them. After a successful post the caller reads the
 * stored row, with its id, through row().
 */
#include "editor/variables/TForm12.h"

#include "platform/ExceptionGuard.h"
#include "platform/WheelNeedsFocus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qr {

namespace {

QSpinBox* numberEdit(int maximum, const QVariant& value)
{
    auto* s = new QSpinBox;
    // Each number field runs from 0 to its own maximum; QSpinBox shows a stored value outside that
    // range clamped to it.
    s->setRange(0, maximum);
    s->setValue(value.toInt());
    return s;
}

} // namespace

TForm12::TForm12(DevicePaths& paths, PathRow row, bool* deviceLinkEnabled, QWidget* parent)
    : QDialog(parent), m_paths(paths), m_row(std::move(row)), m_deviceLinkEnabled(deviceLinkEnabled)
{
    wheelOnlyWithFocus(this);
    setObjectName(QStringLiteral("Form12"));
    setWindowTitle(QStringLiteral("Path ID Configuration"));
    auto* group = new QGroupBox(QStringLiteral("ModBus/TCP-IP Configuration"));
    auto* form = new QFormLayout(group);
    const int id = m_row.value(QStringLiteral("TopicID")).toInt();
    // A path with no positive TopicID shows an empty Path ID.
    pathId = new QLabel(id > 0 ? QString::number(id) : QString());
    topicName = new QLineEdit(m_row.value(QStringLiteral("TopicName")).toString());
    topicName->setMaxLength(40);
    ipAddress = new QLineEdit(m_row.value(QStringLiteral("IPAddress")).toString());
    ipAddress->setMaxLength(100);
    portNumber = numberEdit(65535, m_row.value(QStringLiteral("PortNumber")));
    unitId = numberEdit(255, m_row.value(QStringLiteral("UnitID")));
    slaveDeviceType = new QComboBox;
    slaveDeviceType->addItems({QStringLiteral("Standard Modbus"), QStringLiteral("Enron Modbus")});
    // On this non-editable box a stored type matching neither entry leaves the first entry,
    // "Standard Modbus", current, and that is what OK stores.
    slaveDeviceType->setCurrentText(m_row.value(QStringLiteral("SlaveDeviceType")).toString());
    updateInterval = numberEdit(86400000, m_row.value(QStringLiteral("UpdateInterval")));
    delayBetweenPoll = numberEdit(86400000, m_row.value(QStringLiteral("DelayBetweenPoll")));
    replyTimeOut = numberEdit(32767, m_row.value(QStringLiteral("ReplyTimeOut")));
    retries = numberEdit(32767, m_row.value(QStringLiteral("Retries")));
    connectionTimeOut = numberEdit(86400000, m_row.value(QStringLiteral("ConnectionTimeOut")));
    endian = new QCheckBox(QStringLiteral("Big Endian Byte Order Forrmat"));
    // Any non-zero Endian value checks the box; OK writes it back as 1 or 0.
    endian->setChecked(m_row.value(QStringLiteral("Endian")).toInt() != 0);
    form->addRow(QStringLiteral("Path ID"), pathId);
    form->addRow(QStringLiteral("Path Name"), topicName);
    form->addRow(QStringLiteral("Slave IP Address"), ipAddress);
    form->addRow(QStringLiteral("Slave Port Number"), portNumber);
    form->addRow(QStringLiteral("Slave Unit ID"), unitId);
    form->addRow(QStringLiteral("Slave Device Type"), slaveDeviceType);
    form->addRow(QStringLiteral("Polling Interval"), updateInterval);
    form->addRow(QStringLiteral("Delay Between Polling"), delayBetweenPoll);
    form->addRow(QStringLiteral("Reply Timeout"), replyTimeOut);
    form->addRow(QStringLiteral("Retries"), retries);
    form->addRow(QStringLiteral("Connection Time Out"), connectionTimeOut);
    form->addRow(QStringLiteral("Byte Order Format"), endian);

    okButton = new QPushButton(QStringLiteral("OK"));
    cancelButton = new QPushButton(QStringLiteral("Cancel"));
    // OK goes through guarded because post can throw; Cancel only closes.
    connect(okButton, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { Button2Click(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
}

void TForm12::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TForm12::FormActivate()
{
    // The name field takes the focus each time the editor is shown.
    topicName->setFocus();
}

void TForm12::Button1Click()
{
    // The name is stored as typed and post refuses it when it is blank after trimming; the address
    // alone is trimmed before storing.
    m_row[QStringLiteral("TopicName")] = topicName->text();
    m_row[QStringLiteral("IPAddress")] = ipAddress->text().trimmed();
    m_row[QStringLiteral("PortNumber")] = portNumber->value();
    m_row[QStringLiteral("UnitID")] = unitId->value();
    m_row[QStringLiteral("SlaveDeviceType")] = slaveDeviceType->currentText();
    m_row[QStringLiteral("UpdateInterval")] = updateInterval->value();
    m_row[QStringLiteral("DelayBetweenPoll")] = delayBetweenPoll->value();
    m_row[QStringLiteral("ReplyTimeOut")] = replyTimeOut->value();
    m_row[QStringLiteral("Retries")] = retries->value();
    m_row[QStringLiteral("ConnectionTimeOut")] = connectionTimeOut->value();
    m_row[QStringLiteral("Endian")] = endian->isChecked() ? 1 : 0;
    // If post throws, the lines after it do not run: the flag keeps its value and the dialog stays
    // open with what was typed.
    m_paths.post(m_row);
    // A null flag is skipped.
    if (m_deviceLinkEnabled) *m_deviceLinkEnabled = true;
    done(QDialog::Accepted);
}

void TForm12::Button2Click()
{
    done(QDialog::Rejected);
}

} // namespace qr
