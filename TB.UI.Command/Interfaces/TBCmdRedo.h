// The command that reaches the undo manager's Redo.
#pragma once

#include "TBUICommand.h"

class TBCmdRedo : public TBUICommand
{
    TB_CLASS(TBCmdRedo, TBUICommand)
public:
    // "Start.NoUndoRedoManagement" without a registered undo manager.
    [[nodiscard]] u32 Start() override;
    [[nodiscard]] u32 RefuseStartDuring(TBString const& currentCommand, bool& refuse) override;
};
