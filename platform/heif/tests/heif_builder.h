// Writes small HEIF files the way the format lays them out, for tests: "ftyp", a root
// "meta" (hdlr, pitm, iinf, iloc, iref, iprp) and one "mdat" holding the item data.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>



using Bytes = std::vector<uint8_t>;

// Writes the low `bytes` bytes of value, most significant first, and drops any higher bits:
// Put(out, 0x0102, 2) appends 0x01 0x02, and Put(out, 0x10000, 2) appends 0x00 0x00.
inline void Put(Bytes& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Copies the characters as they are, with no length and no terminator; Box's size assumes a
// four-character type.
inline void PutType(Bytes& out, const std::string& type) {
  for (char c : type) out.push_back(static_cast<uint8_t>(c));
}

inline Bytes Box(const std::string& type, const Bytes& body) {
  Bytes out;
  // The size counts the whole box, that is 4 bytes of size, 4 of type and the body, so a 10-byte
  // body gives a size of 18.
  Put(out, body.size() + 8, 4);
  PutType(out, type);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

inline Bytes FullBox(const std::string& type, uint8_t version, uint32_t flags, const Bytes& body) {
  Bytes content;
  // Version takes the top byte and flags the lower 24 bits of one big-endian word; flags must fit
  // 24 bits, or they reach the version byte.
  Put(content, (uint32_t{version} << 24) | flags, 4);
  content.insert(content.end(), body.begin(), body.end());
  return Box(type, content);
}

inline Bytes Ispe(uint32_t width, uint32_t height) {
  Bytes body;
  Put(body, width, 4);
  Put(body, height, 4);
  return FullBox("ispe", 0, 0, body);
}

// Stores the angle as a count of quarter turns: 270 gives 3, and the division truncates, so 100
// gives 1.
inline Bytes Irot(int anticlockwiseDegrees) { return Box("irot", {static_cast<uint8_t>(anticlockwiseDegrees / 90)}); }

inline Bytes Imir(int axis) { return Box("imir", {static_cast<uint8_t>(axis)}); }

inline Bytes Clap(uint32_t width, uint32_t height, int32_t horizontalOffsetN, uint32_t horizontalOffsetD,
                  int32_t verticalOffsetN, uint32_t verticalOffsetD) {
  Bytes body;
  // Width and height go out as fractions over 1, and the offsets as the given numerator and
  // denominator. A negative numerator is written as its 32-bit two's complement, so -8 becomes
  // 0xFFFFFFF8.
  for (uint32_t value : {width, 1u, height, 1u, static_cast<uint32_t>(horizontalOffsetN), horizontalOffsetD,
                         static_cast<uint32_t>(verticalOffsetN), verticalOffsetD}) {
    Put(body, value, 4);
  }
  return Box("clap", body);
}

// A "colr" property: "prof"/"rICC" with a profile, or "nclx" with its 7 bytes.
inline Bytes Colr(const std::string& colourType, const Bytes& content) {
  Bytes body;
  PutType(body, colourType);
  body.insert(body.end(), content.begin(), content.end());
  return Box("colr", body);
}

inline Bytes GridPayload(int rows, int columns, uint32_t width, uint32_t height) {
  // This is item data, not a box: two zero bytes, then rows and columns each less one, then width
  // and height in 2 bytes each. So a 2 by 3 grid writes 1 and 2, and the sizes must fit 16 bits.
  Bytes body{0, 0, static_cast<uint8_t>(rows - 1), static_cast<uint8_t>(columns - 1)};
  Put(body, width, 2);
  Put(body, height, 2);
  return body;
}

class HeifBuilder {
 public:
  void AddItem(uint32_t id, const std::string& type, Bytes data, bool hidden = false) {
    // Items keep call order, which is the order of their infe and iloc entries and of their data
    // in mdat.
    m_items.push_back({id, type, std::move(data), hidden, {}, {}, {}});
  }
  // A hidden "mime" item with its content type, such as XMP's "application/rdf+xml".
  void AddMimeItem(uint32_t id, const std::string& contentType, Bytes data, const std::string& encoding = "") {
    m_items.push_back({id, "mime", std::move(data), true, {}, contentType, encoding});
  }
  // Associates a property box with an item, in call order.
  void AddProperty(uint32_t id, const Bytes& property) {
    m_properties.push_back(property);
    for (Item& item : m_items) {
      // Indexes are 1-based positions in ipco, so the first property added gets 1. Only items
      // already added with this id get the association, so AddItem must come first; each item
      // sharing a duplicate id gets it.
      if (item.id == id) item.propertyIndexes.push_back(static_cast<uint8_t>(m_properties.size()));
    }
  }
  void AddReference(const std::string& type, uint32_t from, const std::vector<uint32_t>& to) {
    m_references.push_back({type, from, to});
  }
  void SetPrimary(uint32_t id) { m_primary = id; }

  Bytes Build() const {
    const Bytes ftyp = Box("ftyp", Bytes{'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'});
    // The meta box's size does not depend on the offsets it holds, since each is written in 4
    // bytes, so a first pass with offset 0 measures it. The second pass then places item data
    // after ftyp, meta and the 8-byte mdat header.
    const std::size_t metaSize = Meta(0).size();
    Bytes file = ftyp;
    const Bytes meta = Meta(ftyp.size() + metaSize + 8);
    file.insert(file.end(), meta.begin(), meta.end());
    Bytes mdat;
    // Item data is joined in m_items order, the same order in which Meta adds each item's length
    // to the running offset.
    for (const Item& item : m_items) mdat.insert(mdat.end(), item.data.begin(), item.data.end());
    const Bytes mdatBox = Box("mdat", mdat);
    file.insert(file.end(), mdatBox.begin(), mdatBox.end());
    return file;
  }

 private:
  struct Item {
    uint32_t id;
    std::string type;
    Bytes data;
    bool hidden;
    std::vector<uint8_t> propertyIndexes;
    std::string contentType;
    std::string contentEncoding;
  };
  struct Reference {
    std::string type;
    uint32_t from;
    std::vector<uint32_t> to;
  };

  // Builds the meta box with item data taken to start at file offset dataStart; only the iloc
  // offsets depend on it.
  Bytes Meta(uint64_t dataStart) const {
    Bytes hdlr;
    Put(hdlr, 0, 4);
    PutType(hdlr, "pict");
    hdlr.resize(hdlr.size() + 13);  // three reserved words and an empty name
    Bytes body = FullBox("hdlr", 0, 0, hdlr);
    Bytes pitm;
    Put(pitm, m_primary, 2);
    Append(body, FullBox("pitm", 0, 0, pitm));
    Bytes iinf;
    Put(iinf, m_items.size(), 2);
    for (const Item& item : m_items) {
      Bytes infe;
      Put(infe, item.id, 2);
      Put(infe, 0, 2);
      PutType(infe, item.type);
      infe.push_back(0);  // no name
      // Only mime items carry a content type and an optional encoding, each followed by a zero
      // byte; an empty encoding writes nothing.
      if (item.type == "mime") {
        PutType(infe, item.contentType);
        infe.push_back(0);
        if (!item.contentEncoding.empty()) {
          PutType(infe, item.contentEncoding);
          infe.push_back(0);
        }
      }
      // Entries are version 2, and flag 1 marks the item hidden.
      Append(iinf, FullBox("infe", 2, item.hidden ? 1 : 0, infe));
    }
    Append(body, FullBox("iinf", 0, 0, iinf));
    Bytes iloc{0x44, 0x00};
    Put(iloc, m_items.size(), 2);
    uint64_t offset = dataStart;
    for (const Item& item : m_items) {
      Put(iloc, item.id, 2);
      Put(iloc, 0, 2);  // construction method 0
      Put(iloc, 0, 2);  // this file
      // One extent per item, covering all of its data.
      Put(iloc, 1, 2);
      // The running offset starts at dataStart and grows by each item's size: with dataStart 100
      // and items of 10 and 20 bytes, the offsets are 100 and 110.
      Put(iloc, offset, 4);
      Put(iloc, item.data.size(), 4);
      offset += item.data.size();
    }
    Append(body, FullBox("iloc", 1, 0, iloc));
    Bytes iref;
    // Each reference becomes a box named by its type, holding 2-byte item ids; the iref box is
    // written even when there are no references.
    for (const Reference& reference : m_references) {
      Bytes entry;
      Put(entry, reference.from, 2);
      Put(entry, reference.to.size(), 2);
      for (uint32_t to : reference.to) Put(entry, to, 2);
      Append(iref, Box(reference.type, entry));
    }
    Append(body, FullBox("iref", 0, 0, iref));
    Bytes ipco;
    for (const Bytes& property : m_properties) Append(ipco, property);
    Bytes ipma;
    // Each item lists its 1-based property indexes as single bytes, in the order AddProperty was
    // called.
    Put(ipma, m_items.size(), 4);
    for (const Item& item : m_items) {
      Put(ipma, item.id, 2);
      ipma.push_back(static_cast<uint8_t>(item.propertyIndexes.size()));
      ipma.insert(ipma.end(), item.propertyIndexes.begin(), item.propertyIndexes.end());
    }
    Bytes iprp = Box("ipco", ipco);
    Append(iprp, FullBox("ipma", 0, 0, ipma));
    Append(body, Box("iprp", iprp));
    return FullBox("meta", 0, 0, body);
  }

  static void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

  std::vector<Item> m_items;
  std::vector<Bytes> m_properties;
  std::vector<Reference> m_references;
  uint32_t m_primary = 1;
};


