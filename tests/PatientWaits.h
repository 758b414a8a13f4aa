#pragma once

// Every suite is built with this header in front (tests/CMakeLists.txt): QtTest's QTRY_*
// checks without a timeout of their own wait up to 30 s instead of 5 s. They stop as soon as
// their condition holds, so a quiet machine is not slowed down; a busy one (a build and other
// programs beside the suite) may need several times longer for a page to answer or a timer to
// fire, and a check that waited too briefly says nothing about the program.
//
// The time is the clock's: QtTest 6.4 counts a check's polls instead (one per 50 ms step), so a
// condition that itself takes long to answer (a page asked on a loaded machine) stretched a
// 30 s check to many minutes, until the test function's watchdog ended the whole suite with a
// fatal error instead of the check failing with what it saw.
#include <QDeadlineTimer>
#include <QTest>

#define ORVINTA_PATIENT_TIMEOUT_MS 30000
// A page's process started and its page loaded (at start, or again after its process ended): at
// a load of 30 to 50 on 8 cores the editor's page has taken from 35 s to over a minute.
#define ORVINTA_PAGE_LOAD_TIMEOUT_MS 180000

#undef QTRY_LOOP_IMPL
#define QTRY_LOOP_IMPL(expr, timeoutValue, step)                                                                   \
    if (!(expr)) {                                                                                                 \
        QTest::qWait(0);                                                                                           \
    }                                                                                                              \
    int qt_test_i = 0;                                                                                             \
    for (const QDeadlineTimer qt_test_deadline(timeoutValue);                                                     \
         !qt_test_deadline.hasExpired() && !(QTest::runningTest() && QTest::currentTestFailed()) && !(expr);      \
         qt_test_i = int((timeoutValue) - qt_test_deadline.remainingTime())) {                                     \
        QTest::qWait(step);                                                                                        \
    }

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, ORVINTA_PATIENT_TIMEOUT_MS)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, ORVINTA_PATIENT_TIMEOUT_MS)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, ORVINTA_PATIENT_TIMEOUT_MS)
#undef QTRY_COMPARE_EQ
#define QTRY_COMPARE_EQ(left, right) QTRY_COMPARE_EQ_WITH_TIMEOUT(left, right, ORVINTA_PATIENT_TIMEOUT_MS)
#undef QTRY_COMPARE_NE
#define QTRY_COMPARE_NE(left, right) QTRY_COMPARE_NE_WITH_TIMEOUT(left, right, ORVINTA_PATIENT_TIMEOUT_MS)
#undef QTRY_COMPARE_LT
#define QTRY_COMPARE_LT(left, right) QTRY_COMPARE_LT_WITH_TIMEOUT(left, right, ORVINTA_PATIENT_TIMEOUT_MS)
#undef QTRY_COMPARE_LE
#define QTRY_COMPARE_LE(left, right) QTRY_COMPARE_LE_WITH_TIMEOUT(left, right, ORVINTA_PATIENT_TIMEOUT_MS)
#undef QTRY_COMPARE_GT
#define QTRY_COMPARE_GT(left, right) QTRY_COMPARE_GT_WITH_TIMEOUT(left, right, ORVINTA_PATIENT_TIMEOUT_MS)
#undef QTRY_COMPARE_GE
#define QTRY_COMPARE_GE(left, right) QTRY_COMPARE_GE_WITH_TIMEOUT(left, right, ORVINTA_PATIENT_TIMEOUT_MS)
