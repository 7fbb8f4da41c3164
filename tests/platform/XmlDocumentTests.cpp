// The XML document tree: navigation, text, namespaces, and refusal of DTDs and malformed input.
#include <gtest/gtest.h>

#include "platform/xml/XmlDocument.h"
#include "support/TempFolder.h"

using platform::ParseXml;
using platform::XmlException;

TEST(XmlDocument, NavigatesChildrenDescendantsAndText) {
  auto root = ParseXml(
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<policyDefinitions xmlns=\"http://example.org/p\" xmlns:x=\"urn:x\" revision=\"1.0\">\n"
      "  <categories><category name=\"A\" displayName=\"$(string.A)\"><parentCategory ref=\"x:B\"/></category>"
      "  <group><category name=\"C\"/></group></categories>\n"
      "  <text>one &amp; <b>two</b> <![CDATA[<three>]]> \xC3\xA4</text>\n"
      "</policyDefinitions>");
  // The byte-order mark and the XML declaration are skipped before the root element.
  EXPECT_EQ(root->Name(), L"policyDefinitions");
  ASSERT_NE(root->Attribute(L"revision"), nullptr);
  EXPECT_EQ(*root->Attribute(L"revision"), L"1.0");
  // Namespace declarations are not reported as attributes.
  EXPECT_EQ(root->Attribute(L"xmlns"), nullptr);
  EXPECT_EQ(root->Attribute(L"missing"), nullptr);
  const auto* categories = root->Child(L"categories");
  ASSERT_NE(categories, nullptr);
  EXPECT_EQ(root->Child(L"category"), nullptr) << "Child looks only one level down";
  // Descendants searches every depth in document order, so it also finds the category nested
  // inside group.
  auto found = categories->Descendants(L"category");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(*found[0]->Attribute(L"name"), L"A");
  EXPECT_EQ(*found[1]->Attribute(L"name"), L"C");
  EXPECT_EQ(*found[0]->Child(L"parentCategory")->Attribute(L"ref"), L"x:B");
  // TextContent joins the text of child elements, resolves the entity and keeps CDATA literally.
  EXPECT_EQ(root->Child(L"text")->TextContent(), L"one & two <three> \u00E4");
}

TEST(XmlDocument, RefusesDtdsAndMalformedDocuments) {
  const char* bad[] = {
      "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r>&e;</r>",
      "<r><a></r>",
      "",
      "not xml at all",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ParseXml(text), XmlException);
  }
}

TEST(XmlDocument, NamesTheFileThatCannotBeRead) {
  testsupport::TempFolder temp;
  try {
    platform::LoadXmlFile(temp.File(L"absent.admx"));
    FAIL() << "no exception";
  } catch (const XmlException& error) {
    // The message names the file that could not be read.
    EXPECT_NE(std::string(error.what()).find("absent.admx"), std::string::npos) << error.what();
  }
  testsupport::TempFolder::WriteFile(temp.File(L"broken.admx"), "<a><b></a>");
  // A file that can be read but is malformed throws as well.
  EXPECT_THROW(platform::LoadXmlFile(temp.File(L"broken.admx")), XmlException);
}
