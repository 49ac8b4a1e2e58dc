#pragma once
// Which register reads a device variable needs, and how the answers become
// its value text, by value kind, protocol width (16 Standard, 32 Enron) and
// function code.
#include <QString>
#include <QVector>
#include <optional>

namespace qr {

// The read messages of the companion server, in registration order after
// "Modbus".
enum class ReadMessage { None = -1, MyFC1, MyFC2, MyFC3, MyFC4, MyEnCoil, MyEn16, MyEn32 };

struct RegisterReads {
    ReadMessage message = ReadMessage::None; // None: unsupported, the raw number is 0
    QVector<int> addresses;                  // in the order the answers are used
};

RegisterReads planRegisterReads(int kind, int protocolWidth, int functionCode, int address);

// The value text of the answers (one per planned address). nullopt when the
// pattern is not a finite number: the record is skipped like a failed read.
std::optional<QString> registerValueText(int kind, int protocolWidth, int functionCode, const QVector<quint32>& answers);

} // namespace qr
