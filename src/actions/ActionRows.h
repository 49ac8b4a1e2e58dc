#pragma once
// The five action tables of one event as the action stage keeps them in
// memory: item actions (with their item's variable, value kind, source kind
// and source text), picture, label, program and outbox actions. The outbox
// throttle (IsSend, LastSent) and the program latch IsRunning are read from
// their rows and written back when they change, so a panel load or restart
// keeps them.
#include <QSqlDatabase>
#include <QString>
#include <vector>

namespace qr::actions {

struct ItemAction {
    int ActionID = 0;
    QString ActionName;
    int ID = 0;
    bool ChangeDataModbus = false;
    QString NewDataValue;
    bool ChangeAttribute = false;
    qint64 TagFontColor = 0, TagBackgroundColor = 0, NewTagFontColor = 0, NewTagBackgroundColor = 0;
    int NodeID = -1;
    int ParamID = -1;
    // looked up through the panel's items and variables
    QString ioVarName;
    QString DataDisplay;
    QString DataType;
    QString Scaling;
};

struct ImageAction {
    int ActionID = 0;
    int ID = 0;
    bool Visible = true;
    int PosX = 0, PosY = 0, Width = 0, Height = 0;
    bool NewVisible = true;
    QString NewPosX, NewPosY, NewSize;
    int NodeID = -1;
    qint64 OldColor = 0, NewColor = 0;
    bool Flip = false, Reverse = false, Rotate = false;
};

struct LabelAction {
    int ActionID = 0;
    int ID = 0;
    QString TagCaption;
    qint64 TagFontColor = 0, TagBackgroundColor = 0;
    QString NewTagCaption;
    qint64 NewTagFontColor = 0, NewTagBackgroundColor = 0;
    int NodeID = -1;
};

struct ProgramAction {
    int ActionID = 0;
    QString ApplicationName;
    QString ApplicationParameter;
    bool IsRunning = false;
};

struct MailAction {
    int ActionID = 0;
    bool IsSend = false;
    QString EmailSubject, EmailPriority, SendTo, CC, BCC, EmailBody;
    qint64 LastSent = 0; // the tick count (Clock::tickCountMs) of the last queueing; 0 = never
};

struct EventActions {
    std::vector<ItemAction> items;
    std::vector<ImageAction> images;
    std::vector<LabelAction> labels;
    std::vector<ProgramAction> programs;
    std::vector<MailAction> mails;
};

// Reads the event's actions in key order. Throws EDatabaseError.
EventActions loadEventActions(const QSqlDatabase& db, int eventId);

} // namespace qr::actions
