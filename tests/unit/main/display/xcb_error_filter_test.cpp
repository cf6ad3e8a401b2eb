/*
 * Feeds hand-built X events to the filter and checks its verdict: true drops an event, false lets
 * Qt go on with it. Of the samples, only a BadMatch error arriving under the xcb event type may be
 * dropped.
 */
#include "main/display/xcb_error_filter.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QByteArray>

namespace qv {
namespace {

xcb_generic_error_t x_error(std::uint8_t code) {
  xcb_generic_error_t error{};
  // Response type 0 is what marks an X packet as an error.
  error.response_type = 0;
  error.error_code = code;
  return error;
}

TEST(XcbErrorFilter, DropsBadMatchAndPassesEverythingElse) {
  XcbErrorFilter filter;
  const QByteArray xcb_type("xcb_generic_event_t");
  qintptr result = 0;

  xcb_generic_error_t bad_match = x_error(XCB_MATCH);
  EXPECT_TRUE(filter.nativeEventFilter(xcb_type, &bad_match, &result));

  xcb_generic_error_t bad_window = x_error(XCB_WINDOW);
  EXPECT_FALSE(filter.nativeEventFilter(xcb_type, &bad_window, &result));

  // An ordinary event whose second byte happens to be 8 is not an error.
  xcb_generic_event_t expose{};
  expose.response_type = XCB_EXPOSE;
  // pad0 lies where an error has its code, and XCB_MATCH is 8, so only response_type tells the two
  // apart.
  expose.pad0 = 8;
  EXPECT_FALSE(filter.nativeEventFilter(xcb_type, &expose, &result));

  EXPECT_FALSE(filter.nativeEventFilter("windows_generic_MSG", &bad_match, &result));
}

}  // namespace
}  // namespace qv
