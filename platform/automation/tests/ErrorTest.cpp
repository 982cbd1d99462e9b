/*
 * Checks the automation Error helpers: raise fills in the run-time text for a known number when no
 * description is given, reraise keeps number and description and appends its own source after the
 * inner one, and ignoreError drops only an Error, so other exceptions, bad_alloc included, reach
 * the caller.
 */
#include "automation/Error.h"

#include <new>
#include <stdexcept>

#include <gtest/gtest.h>

#include "ErrorNumber.h"
#include "automation/IgnoreError.h"

using namespace Automation;

TEST(ErrorTest, RaiseTakesTheRunTimeTextWhenNoneIsGiven) {
    // what() gives the description, here the run-time text for Overflow.
    Error overflow = raisedError([] { raise(RuntimeError::Overflow, "Timer:Elapsed Property Get"); });
    EXPECT_TRUE(isError(overflow, 6, "Timer:Elapsed Property Get", "Overflow"));
    EXPECT_STREQ(overflow.what(), "Overflow");
    EXPECT_TRUE(
        isError(raisedError([] { raise(50005, "Printer:Command Method", "RB Error: 5 Syntax error"); }),
                50005, "Printer:Command Method", "RB Error: 5 Syntax error"));
    EXPECT_EQ(runtimeErrorText(RuntimeError::InvalidPattern), "Invalid pattern string");
    EXPECT_EQ(runtimeErrorText(RuntimeError::InvalidUseOfNull), "Invalid use of Null");
    EXPECT_EQ(runtimeErrorText(RuntimeError::ObjectRequired), "Object required");
    EXPECT_EQ(runtimeErrorText(RuntimeError::BadRecordNumber), "Bad record number");
    // A number with no run-time entry has empty text.
    EXPECT_EQ(runtimeErrorText(12345), "");
}

TEST(ErrorTest, ReraiseAppendsTheOwnSource) {
    Error error = raisedError([] {
        try {
            raise(ObjectErrorBase + 113, "ProtocolHandler:Command Method", "Aborted");
        } catch (const Error& inner) {
            reraise(inner, "Printer:NewProgram Method");
        }
    });
    EXPECT_TRUE(isError(error, ObjectErrorBase + 113,
                        "ProtocolHandler:Command Method>Printer:NewProgram Method", "Aborted"));
}

TEST(ErrorTest, IgnoreErrorDropsAnErrorAndNothingElse) {
    int ran = 0;
    // The raise is swallowed and the next call still runs, so ran reaches 2 only if both steps
    // ran.
    ignoreError([&] {
        ++ran;
        raise(RuntimeError::Overflow, "Timer:Elapsed Property Get");
    });
    ignoreError([&] { ++ran; });
    EXPECT_EQ(ran, 2);
    EXPECT_THROW(ignoreError([] { throw std::runtime_error("not an automation error"); }),
                 std::runtime_error);
    EXPECT_THROW(ignoreError([] { throw std::bad_alloc(); }), std::bad_alloc);
}
