#pragma once

// Every suite is built with this header in front (tests/CMakeLists.txt): QtTest's QTRY_*
// checks without a timeout of their own wait up to 30 s instead of 5 s. They stop as soon as
// their condition holds, so a quiet machine is not slowed down; a busy one (a build and other
// programs beside the suite) may need several times longer for a page to answer or a timer to
// fire, and a check that waited too briefly says nothing about the program.
#include <QTest>

#define ORVINTA_PATIENT_TIMEOUT_MS 30000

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
