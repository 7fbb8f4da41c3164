// Answers the modal forms that a command shows, as a user would, by the form's type.
#pragma once
#include <gtest/gtest.h>

#include <functional>

#include "platform/win/Application.h"
#include "platform/win/Form.h"

namespace testsupport {

// Answers the next form of type TForm with answer, which returns the modal result (0: the form's own).
template <typename TForm>
platform::win::ModalHandler Answer(std::function<int(TForm&)> answer) {
  return [answer](platform::win::Form& shown) {
    auto* form = dynamic_cast<TForm*>(&shown);
    EXPECT_NE(form, nullptr);
    if (!form) return IDCANCEL;
    platform::win::Application::Instance().ProcessMessages();
    return answer(*form);
  };
}

}  // namespace testsupport
