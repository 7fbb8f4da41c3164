// XML documents read with XmlLite. DTDs are refused and no resolver is set, so nothing outside the
// document is ever read.
#include "platform/xml/XmlDocument.h"

#include <windows.h>
#include <objbase.h>
#include <shlwapi.h>
#include <xmllite.h>

namespace platform {
namespace {

// Owns one COM reference and releases it when it goes out of scope. operator& hands out the bare
// slot so that creation functions can fill it; the slot is not released first, so it is used only
// while still empty.
template <typename T>
struct ComPtr {
  T* p = nullptr;
  ~ComPtr() {
    if (p) p->Release();
  }
  T** operator&() { return &p; }
  T* operator->() const { return p; }
};

using CreateXmlReaderFunction = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

// Resolved once per process through the static; the module stays loaded. When the library or its
// export is missing, this gives nullptr and Build throws.
CreateXmlReaderFunction XmlReaderFactory() {
  // Bound at run time: the MinGW tool chain ships no import library for xmllite.dll.
  static CreateXmlReaderFunction factory = [] {
    HMODULE module = LoadLibraryW(L"xmllite.dll");
    return module ? reinterpret_cast<CreateXmlReaderFunction>(
                        reinterpret_cast<void*>(GetProcAddress(module, "CreateXmlReader")))
                  : nullptr;
  }();
  return factory;
}

std::string HResultText(HRESULT hr) {
  char buffer[16];
  // Eight upper-case hex digits; for example hr 1 gives "0x00000001", which fits the 16-character
  // buffer with its NUL.
  snprintf(buffer, sizeof(buffer), "0x%08lX", static_cast<unsigned long>(hr));
  return buffer;
}

}  // namespace

class XmlTreeBuilder {
 public:
  static std::unique_ptr<XmlElement> Build(IStream* stream);
};

std::unique_ptr<XmlElement> XmlTreeBuilder::Build(IStream* stream) {
  CreateXmlReaderFunction factory = XmlReaderFactory();
  if (!factory) throw XmlException("The XML reader (xmllite.dll) is not available");
  ComPtr<IXmlReader> reader;
  HRESULT hr = factory(__uuidof(IXmlReader), reinterpret_cast<void**>(&reader), nullptr);
  if (FAILED(hr)) throw XmlException("Unable to create the XML reader: " + HResultText(hr));
  // Prohibit turns any DTD into a read error, and a resolver of 0 stops external resources from
  // being fetched. The results of these calls are not checked.
  reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
  reader->SetProperty(XmlReaderProperty_XmlResolver, 0);
  reader->SetInput(stream);

  std::unique_ptr<XmlElement> root;
  // The elements not yet closed, innermost last. They are owned by root or by their parent's
  // nodes_, and moving the unique_ptr keeps each address valid.
  std::vector<XmlElement*> open;
  XmlNodeType type;
  while ((hr = reader->Read(&type)) == S_OK) {
    if (type == XmlNodeType_Element) {
      auto element = std::make_unique<XmlElement>();
      const WCHAR* text = nullptr;
      UINT length = 0;
      reader->GetLocalName(&text, &length);
      element->name_.assign(text, length);
      // Asked while the reader is still on the element itself, before it moves to the attributes.
      const bool empty = reader->IsEmptyElement();
      for (HRESULT more = reader->MoveToFirstAttribute(); more == S_OK; more = reader->MoveToNextAttribute()) {
        if (reader->IsDefault()) continue;
        const WCHAR* name = nullptr;
        UINT nameLength = 0;
        reader->GetLocalName(&name, &nameLength);
        const WCHAR* prefix = nullptr;
        UINT prefixLength = 0;
        reader->GetPrefix(&prefix, &prefixLength);
        // Namespace declarations are dropped, and any other prefix is lost: "p:a" is stored as
        // "a".
        if (std::wstring(prefix, prefixLength) == L"xmlns" || std::wstring(name, nameLength) == L"xmlns") continue;
        reader->GetValue(&text, &length);
        element->attributes_.emplace_back(std::wstring(name, nameLength), std::wstring(text, length));
      }
      // Returns the reader from the last attribute to the element.
      reader->MoveToElement();
      XmlElement* raw = element.get();
      if (open.empty()) {
        if (root) throw XmlException("The XML document has more than one root element");
        root = std::move(element);
      } else {
        open.back()->nodes_.push_back({std::move(element), {}});
      }
      // An empty element such as <a/> has no end tag, so it never becomes the innermost open
      // element.
      if (!empty) open.push_back(raw);
    } else if (type == XmlNodeType_EndElement) {
      if (!open.empty()) open.pop_back();
    } else if (type == XmlNodeType_Text || type == XmlNodeType_CDATA || type == XmlNodeType_Whitespace) {
      // Text outside the root element is ignored.
      if (open.empty()) continue;
      const WCHAR* text = nullptr;
      UINT length = 0;
      reader->GetValue(&text, &length);
      // Each text, CDATA or whitespace node is kept as it is, so TextContent includes indentation.
      open.back()->nodes_.push_back({nullptr, std::wstring(text, length)});
    }
  }
  // Read gives S_FALSE at the end of the input; any failure code means the input was malformed or
  // could not be read.
  if (FAILED(hr)) {
    UINT line = 0, column = 0;
    reader->GetLineNumber(&line);
    reader->GetLinePosition(&column);
    throw XmlException("The XML document is not well formed (" + HResultText(hr) + " at line " +
                       std::to_string(line) + ", column " + std::to_string(column) + ")");
  }
  if (!root) throw XmlException("The XML document has no root element");
  return root;
}

const std::wstring* XmlElement::Attribute(const std::wstring& name) const {
  for (const auto& [key, value] : attributes_)
    if (key == name) return &value;
  return nullptr;
}

const XmlElement* XmlElement::Child(const std::wstring& name) const {
  for (const Node& node : nodes_)
    if (node.element && node.element->name_ == name) return node.element.get();
  return nullptr;
}

std::vector<const XmlElement*> XmlElement::Descendants(const std::wstring& name) const {
  std::vector<const XmlElement*> found;
  CollectDescendants(name, found);
  return found;
}

// Adds the child before its own descendants, which gives document order.
void XmlElement::CollectDescendants(const std::wstring& name, std::vector<const XmlElement*>& found) const {
  for (const Node& node : nodes_) {
    if (!node.element) continue;
    if (node.element->name_ == name) found.push_back(node.element.get());
    node.element->CollectDescendants(name, found);
  }
}

std::wstring XmlElement::TextContent() const {
  std::wstring out;
  AppendText(out);
  return out;
}

void XmlElement::AppendText(std::wstring& out) const {
  for (const Node& node : nodes_) {
    if (node.element)
      node.element->AppendText(out);
    else
      out += node.text;
  }
}

std::unique_ptr<XmlElement> ParseXml(const std::string& bytes) {
  ComPtr<IStream> stream;
  stream.p = SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
  if (!stream.p) throw XmlException("Out of memory while reading an XML document");
  return XmlTreeBuilder::Build(stream.p);
}

std::unique_ptr<XmlElement> LoadXmlFile(const std::wstring& path) {
  ComPtr<IStream> stream;
  // The file must already exist, and other writers are kept out while it is read.
  HRESULT hr = SHCreateStreamOnFileEx(path.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, FILE_ATTRIBUTE_NORMAL, FALSE,
                                      nullptr, &stream);
  auto narrow = [&] {
    // With -1 the length counts the terminating NUL, which is removed again below.
    std::string text(WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, text.data(), static_cast<int>(text.size()), nullptr, nullptr);
    if (!text.empty()) text.pop_back();
    return text;
  };
  if (FAILED(hr)) throw XmlException("Unable to open \"" + narrow() + "\": " + HResultText(hr));
  try {
    return XmlTreeBuilder::Build(stream.p);
  } catch (const XmlException& error) {
    // Only XmlException gets the file name as a prefix; other exceptions pass through unchanged.
    throw XmlException(narrow() + ": " + error.what());
  }
}

}  // namespace platform
