/*
 * Reads every action of one event from its five action tables into an EventActions, one query per
 * table. Each query is filtered by EventID and sorted by ActionID, so the stage runs the actions
 * in key order. Item actions are joined to TagItem with a LEFT JOIN, so an action whose item row
 * is gone still loads, with empty variable name, display, type and scaling. NULL widget and
 * variable indexes become -1, not 0, so they cannot be taken for the first component or variable.
 */
#include "actions/ActionRows.h"

#include "platform/SqlExec.h"

#include <QVariant>

namespace qr::actions {

EventActions loadEventActions(const QSqlDatabase& db, int eventId)
{
    EventActions a;
    // The value(n) positions below follow this column list; a column added or moved here must move
    // with them.
    QSqlQuery q = execSql(db,
                          QStringLiteral(
                              "SELECT a.ActionID, a.ActionName, a.ID, a.ChangeDataModbus, a.NewDataValue, a.ChangeAttribute, "
                              "a.TagFontColor, a.TagBackgroundColor, a.NewTagFontColor, a.NewTagBackgroundColor, a.NodeID, "
                              "a.ParamID, i.Notes, i.DataDisplay, i.DataType, i.Scaling "
                              "FROM TagAction a LEFT JOIN TagItem i ON i.ID = a.ID WHERE a.EventID = ? ORDER BY a.ActionID"),
                          {eventId});
    while (q.next()) {
        ItemAction r;
        r.ActionID = q.value(0).toInt();
        r.ActionName = q.value(1).toString();
        r.ID = q.value(2).toInt();
        r.ChangeDataModbus = q.value(3).toBool();
        r.NewDataValue = q.value(4).toString();
        r.ChangeAttribute = q.value(5).toBool();
        // Colours are read as 64-bit numbers, as the stage passes them to the colour setters.
        r.TagFontColor = q.value(6).toLongLong();
        r.TagBackgroundColor = q.value(7).toLongLong();
        r.NewTagFontColor = q.value(8).toLongLong();
        r.NewTagBackgroundColor = q.value(9).toLongLong();
        r.NodeID = q.value(10).isNull() ? -1 : q.value(10).toInt();
        r.ParamID = q.value(11).isNull() ? -1 : q.value(11).toInt();
        // The item's Notes text is what the stage uses as the name of the variable to write.
        r.ioVarName = q.value(12).toString();
        r.DataDisplay = q.value(13).toString();
        r.DataType = q.value(14).toString();
        r.Scaling = q.value(15).toString();
        a.items.push_back(std::move(r));
    }
    // Each assignment replaces the previous query on the same object before the next table is
    // read.
    q = execSql(db,
                QStringLiteral("SELECT ActionID, ID, Visible, PosX, PosY, Width, Height, NewVisible, NewPosX, NewPosY, NewSize, "
                               "NodeID, OldColor, NewColor, Flip, Reverse, Rotate FROM TagActionImages WHERE EventID = ? "
                               "ORDER BY ActionID"),
                {eventId});
    while (q.next()) {
        ImageAction r;
        r.ActionID = q.value(0).toInt();
        r.ID = q.value(1).toInt();
        r.Visible = q.value(2).toBool();
        r.PosX = q.value(3).toInt();
        r.PosY = q.value(4).toInt();
        r.Width = q.value(5).toInt();
        r.Height = q.value(6).toInt();
        r.NewVisible = q.value(7).toBool();
        // Kept as text: the action stage evaluates them as expressions and compares them with PosX
        // and PosY turned to text.
        r.NewPosX = q.value(8).toString();
        r.NewPosY = q.value(9).toString();
        r.NewSize = q.value(10).toString();
        r.NodeID = q.value(11).isNull() ? -1 : q.value(11).toInt();
        r.OldColor = q.value(12).toLongLong();
        r.NewColor = q.value(13).toLongLong();
        r.Flip = q.value(14).toBool();
        r.Reverse = q.value(15).toBool();
        r.Rotate = q.value(16).toBool();
        a.images.push_back(std::move(r));
    }
    q = execSql(db,
                QStringLiteral("SELECT ActionID, ID, TagCaption, TagFontColor, TagBackgroundColor, NewTagCaption, "
                               "NewTagFontColor, NewTagBackgroundColor, NodeID FROM TagActionLabel WHERE EventID = ? "
                               "ORDER BY ActionID"),
                {eventId});
    while (q.next()) {
        LabelAction r;
        r.ActionID = q.value(0).toInt();
        r.ID = q.value(1).toInt();
        r.TagCaption = q.value(2).toString();
        r.TagFontColor = q.value(3).toLongLong();
        r.TagBackgroundColor = q.value(4).toLongLong();
        r.NewTagCaption = q.value(5).toString();
        r.NewTagFontColor = q.value(6).toLongLong();
        r.NewTagBackgroundColor = q.value(7).toLongLong();
        r.NodeID = q.value(8).isNull() ? -1 : q.value(8).toInt();
        a.labels.push_back(std::move(r));
    }
    // The brace initialisation below fills ProgramAction in declaration order, which matches the
    // selected columns. The outbox rows are assigned by name because IsSend is declared before
    // their text fields.
    q = execSql(db,
                QStringLiteral("SELECT ActionID, ApplicationName, ApplicationParameter, IsRunning FROM TagActionApplication "
                               "WHERE EventID = ? ORDER BY ActionID"),
                {eventId});
    while (q.next()) a.programs.push_back({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toBool()});
    q = execSql(db,
                QStringLiteral("SELECT ActionID, EmailSubject, EmailPriority, SendTo, CC, BCC, EmailBody, IsSend, LastSent "
                               "FROM TagActionMail WHERE EventID = ? ORDER BY ActionID"),
                {eventId});
    while (q.next()) {
        MailAction r;
        r.ActionID = q.value(0).toInt();
        r.EmailSubject = q.value(1).toString();
        r.EmailPriority = q.value(2).toString();
        r.SendTo = q.value(3).toString();
        r.CC = q.value(4).toString();
        r.BCC = q.value(5).toString();
        r.EmailBody = q.value(6).toString();
        r.IsSend = q.value(7).toBool();
        // A NULL LastSent reads as 0, the value for never queued.
        r.LastSent = q.value(8).toLongLong();
        a.mails.push_back(std::move(r));
    }
    return a;
}

} // namespace qr::actions
