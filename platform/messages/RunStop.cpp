#include "messages/RunStop.h"

namespace Platform {

namespace {

bool requested = false;
int holds = 0;

} // namespace

void RunStop::Request() {
    requested = true;
}

void RunStop::Clear() {
    requested = false;
}

bool RunStop::Requested() {
    return requested && holds == 0;
}

bool RunStop::Held() {
    return holds > 0;
}

RunStop::Hold::Hold() {
    ++holds;
}

RunStop::Hold::~Hold() {
    --holds;
}

} // namespace Platform
