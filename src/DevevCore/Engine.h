#pragma once

// What the window uses of the engine, in one place: evaluating a sheet into one outcome per
// line (DocumentEvaluator, LineOutcome), and again after each edit with only the work the edit
// makes (IncrementalEvaluator; the first evaluation of a sheet opened may run on a thread of its
// own, BackgroundEvaluation), the calculation's outside inputs (EvalContext, with the user's
// Calendar and Locale), the texts of answers (ResultFormatter), the syntax roles the editor
// colours (Role, Highlight), inserting a line reference at a click (ReferenceInsertion::edit) and
// the first uses prepared at launch (prepareEngine). The window includes this header, not the
// engine's folders.

#include "document/BackgroundEvaluation.h"
#include "document/DocumentEvaluator.h"
#include "document/EnginePreparation.h"
#include "document/IncrementalEvaluator.h"
#include "document/LineOutcome.h"
#include "document/ReferenceInsertion.h"
#include "formatting/ResultFormatter.h"
#include "parser/Role.h"
#include "platform/Calendar.h"
#include "platform/Locale.h"
#include "values/EvalContext.h"
#include "values/Quantity.h"
