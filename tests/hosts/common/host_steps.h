#pragma once
// Steps every Quorvel test host understands, so that a test can start any of them
// the same way. Each prints one line, "<step> 0x<result>".
#include "step_kit.h"

// coinit                      CoInitializeEx, apartment-threaded
// init:F                      Quorvel_Initialize(F)          (F decimal or 0x hex)
// initopt:F:V[:text]          Quorvel_InitializeWithOptions(F, V, text or null)
// initnc:F[:folder]           Quorvel_InitializeNoCrash(F, folder; default the host's own)
// initncnull:F                Quorvel_InitializeNoCrash(F, null)
// shutdown                    Quorvel_Shutdown
// A host adds its own steps to this table.
StepTable QuorvelSteps();
