// A small read-only XML document tree over XmlLite, with DTD processing and external entities off:
// element names, attributes, direct-child and descendant look-up, and text content.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class XmlException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class XmlElement {
 public:
  const std::wstring& Name() const { return name_; }  // local name, without a namespace prefix
  // nullptr when the attribute is absent.
  const std::wstring* Attribute(const std::wstring& name) const;
  // The first direct child element of that name (exact case), or nullptr.
  const XmlElement* Child(const std::wstring& name) const;
  // Every element of that name below this one, in document order (not this element itself).
  std::vector<const XmlElement*> Descendants(const std::wstring& name) const;
  // All text below this element, in document order.
  std::wstring TextContent() const;

 private:
  friend class XmlTreeBuilder;
  struct Node {
    std::unique_ptr<XmlElement> element;  // set for an element node
    std::wstring text;                    // the text of a text node
  };
  void CollectDescendants(const std::wstring& name, std::vector<const XmlElement*>& found) const;
  void AppendText(std::wstring& out) const;

  std::wstring name_;
  std::vector<std::pair<std::wstring, std::wstring>> attributes_;
  std::vector<Node> nodes_;
};

// Reads a whole file; throws XmlException naming the file when it cannot be read or is not well formed.
std::unique_ptr<XmlElement> LoadXmlFile(const std::wstring& path);
// Parses UTF-8 (or BOM-marked) bytes.
std::unique_ptr<XmlElement> ParseXml(const std::string& bytes);

}  // namespace platform
