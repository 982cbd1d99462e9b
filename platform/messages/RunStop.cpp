#include "messages/RunStop.h"

namespace Platform {

namespace {

bool requested = false;
int finishing = 0;
int givingBack = 0;

} // namespace

void RunStop::Request() {
    requested = true;
}

void RunStop::Clear() {
    requested = false;
}

bool RunStop::Requested() {
    return requested && Held() == Holding::Nothing;
}

RunStop::Holding RunStop::Held() {
    if (givingBack > 0)
        return Holding::GivingBack;
    return finishing > 0 ? Holding::Finishing : Holding::Nothing;
}

int& RunStop::count(Holding kind) {
    return kind == Holding::GivingBack ? givingBack : finishing;
}

} // namespace Platform
