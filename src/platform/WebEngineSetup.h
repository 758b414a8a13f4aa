#pragma once

// Prepares Qt WebEngine before the application object exists: shared GL contexts and, only
// when running as root (where Chromium's sandbox cannot run), a disabled sandbox.
namespace WebEngineSetup {
void prepare();
}
