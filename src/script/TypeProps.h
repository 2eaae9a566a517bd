// TypeProps: an object's own store of typed property values (and of any property no class
// claims), kept as one flat array of key/value pairs.
#pragma once

#include "script/DataArray.h"
#include "script/ObjRef.h"
#include "util/Symbol.h"

class BinStream;

// Set by a directory loader while it fills a directory that another directory already holds as
// a proxy, from that proxy's own file.
extern bool gLoadingProxyFromDisk;

// The pairs are [k0 v0 k1 v1 ...]: keys are symbols, searched from the last pair to the first.
// Every object value (directly, or as an element of an array value, one level deep) registers
// the store with its object, so a replaced or deleted object is updated in place.
class TypeProps : public ObjRef {
 public:
  explicit TypeProps(Cvn::Object* owner) : mMap(nullptr), mOwner(owner) {}
  ~TypeProps() override { ClearAll(); }
  TypeProps(const TypeProps&) = delete;
  // A deep copy of the other's values, registered with this store.
  TypeProps& operator=(const TypeProps& other);

  // The stored value; null when absent (with a notice when fail is set).
  DataNode* KeyValue(Symbol key, bool fail) const;
  // Replaces the value in place or appends a pair. With registerObject the value's objects
  // register the store.
  void SetKeyValue(Symbol key, const DataNode& value, bool registerObject);
  // Removes the last pair with the key.
  void ClearKeyValue(Symbol key);

  // The stored array value; absent, the type definition's default is deep-copied into the store
  // first, so writes never touch the definition. Null (with a notice) when neither exists.
  DataArray* GetArray(Symbol key, DataArray* typeDef);
  void SetArrayValue(Symbol key, int i, const DataNode& value, DataArray* typeDef);
  void InsertArrayValue(Symbol key, int i, const DataNode& value, DataArray* typeDef);
  void RemoveArrayValue(Symbol key, int i, DataArray* typeDef);

  // Number of pairs, and pair i's key and value.
  int Size() const { return mMap ? mMap->Size() / 2 : 0; }
  Symbol Key(int i) const { return mMap->Node(2 * i).LiteralSym(); }
  DataNode& Value(int i) const { return mMap->Node(2 * i + 1); }
  // The pairs as one array (null when empty), as saved.
  DataArray* Map() const { return mMap; }

  void ClearAll();
  void ReleaseObjects();
  void AddRefObjects();

  // The pairs as one array (the null framing when empty). An object that is not a directory,
  // or a directory named in itself (unless gLoadingProxyFromDisk), saves them all; a directory
  // held in another saves only the pairs its type marks for proxy saving (entries of more than
  // two elements), or while gLoadingProxyFromDisk only the unmarked ones.
  void Save(BinStream& s);
  // Reads the pairs (object names resolved from the owner). Over values already given by a
  // proxy's parent while gLoadingProxyFromDisk, those values are put back (with oldProxy only
  // the marked ones).
  void Load(BinStream& s, bool oldProxy);

  Cvn::Object* RefOwner() override { return mOwner; }
  void Replace(Cvn::Object* from, Cvn::Object* to) override;
  // n, or an object element of the array n holds, that is from becomes to.
  void ReplaceObject(DataNode& n, Cvn::Object* from, Cvn::Object* to);

 private:
  int Find(Symbol key) const;
  // Stores the value without registering or releasing objects.
  void SetRaw(Symbol key, const DataNode& value);
  // A new pair at the end of the map.
  void Append(Symbol key, DataNode value);
  void AddRefObjects(const DataNode& value);
  void ReleaseObjects(const DataNode& value);

  DataArray* mMap;
  Cvn::Object* mOwner;
};
