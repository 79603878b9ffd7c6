// The command that reaches the undo manager's Undo.
#pragma once

#include "TBUICommand.h"

class TBCmdUndo : public TBUICommand
{
    TB_CLASS(TBCmdUndo, TBUICommand)
public:
    // "Start.NoUndoRedoManagement" without a registered undo manager.
    [[nodiscard]] u32 Start() override;
    [[nodiscard]] u32 RefuseStartDuring(TBString const& currentCommand, bool& refuse) override;
};
