/*
 * Makes one QCoreApplication for the whole test program on the first call, reuses it afterwards,
 * and fails the calling test if none exists.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>

#include "tests/support/test_application.h"

void StartTestApplication()
{
    static int argc = 1;
    static char name[] = "kesta-core-test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    ASSERT_NE(QCoreApplication::instance(), nullptr);
}
