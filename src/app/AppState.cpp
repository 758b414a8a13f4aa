/*
 * Defines the launch flag its header declares, starting false.
 */
#include "app/AppState.h"

namespace AppState {
bool initialFileListLoadComplete = false;
}
