#pragma once
// How a written value becomes register words, by the item's data type and
// the path's protocol (Standard Modbus: 16-bit registers; Enron Modbus:
// 32-bit registers), mirroring the word orders in which the program reads
// them back: 32-bit, Float and Double high word first, "Float 32-bit
// (signed)" low word first, Modulo-10000 as [v mod 10000, v div 10000],
// ASCII two characters to a register, high byte first.
#include <QString>
#include <QVector>

#include <optional>

namespace qr::korvane {

// The device tables a read can address.
enum class Table { Coils = 1, DiscreteInputs = 2, Holding = 3, InputRegisters = 4, Enron32 = 5 };

struct WriteRequest {
    enum class Form {
        Coil,      // FC5, one bit
        Register,  // FC6, one 16-bit register
        Registers, // FC16, several 16-bit registers
        Enron,     // FC16 of 32-bit registers, four bytes each
    };
    Form form = Form::Register;
    int address = 0;
    bool bit = false;
    QVector<quint16> words;  // Register, Registers
    QVector<quint32> longs;  // Enron
};

struct EncodeResult {
    std::optional<WriteRequest> request;
    QString error; // why there is no request
};

// dataType: `items.ModBusDataType`; length: `items.ModBusLength` (registers of
// an "ASCII Strings" item); swapBytes: the path's `Endian`.
EncodeResult encodeWrite(const QString& dataType, int functionCode, int address, int length, bool enron,
                         bool swapBytes, const QString& content);

inline quint16 swapWordBytes(quint16 w) { return quint16((w << 8) | (w >> 8)); }
// Both halves of a 32-bit Enron register, each with its bytes swapped.
inline quint32 swapHalfBytes(quint32 v)
{
    return (quint32(swapWordBytes(quint16(v >> 16))) << 16) | swapWordBytes(quint16(v & 0xFFFF));
}

} // namespace qr::korvane
