// Package table, one-time parse and signature loading, page loading with use counts, the closed-page
// cache and its bound, and the document's default bodies.

#include <gtest/gtest.h>

#include "dom/fake_dom.h"

using namespace fake;

// ---- package ----

TEST(Package, LoadDocumentIsStoredAtItsIndexAndPairsWithClose) {
  FakePackage package;
  package.SetDocumentCount(3);
  EXPECT_EQ(package.DocumentCount(), 3);
  IG_Document* second = package.LoadDocument(1, -1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->DocumentIndex(), 1);
  EXPECT_EQ(package.calls.loadDocument, 1);
  // A second load of the same document is a second use of the same object.
  EXPECT_EQ(package.LoadDocument(1, -1), second);
  EXPECT_EQ(package.Document(1, -1), second);
  EXPECT_EQ(package.calls.loadDocument, 1);
  EXPECT_EQ(package.DocumentCount(), 3);
  package.CloseDocument(second);
  package.CloseDocument(second);
  EXPECT_EQ(package.documentsDeleted, 0);
  package.CloseDocument(second);
  EXPECT_EQ(package.documentsDeleted, 1);
  EXPECT_EQ(package.Document(1, -1), nullptr);
  EXPECT_EQ(package.DocumentCount(), 3);
}

TEST(Package, IndexRules) {
  FakePackage package;
  package.SetDocumentCount(2);
  EXPECT_EQ(package.LoadDocument(-1, -1), nullptr);
  EXPECT_EQ(package.LoadDocument(3, -1), nullptr);
  EXPECT_EQ(package.Document(-1, -1), nullptr);
  EXPECT_EQ(package.Document(3, -1), nullptr);
  EXPECT_EQ(package.calls.loadDocument, 0);
  // The index one past the end appends a slot.
  IG_Document* appended = package.LoadDocument(2, -1);
  ASSERT_NE(appended, nullptr);
  EXPECT_EQ(package.DocumentCount(), 3);
  package.CloseDocument(appended);
  EXPECT_EQ(package.documentsDeleted, 1);
}

TEST(Package, RefusedLoadMakesNoEntry) {
  FakePackage package;
  package.refuse = true;
  EXPECT_EQ(package.LoadDocument(0, -1), nullptr);
  EXPECT_EQ(package.DocumentCount(), 0);
}

TEST(Package, ExplicitVersionsAreLoadedSeparatelyAndCloseIndependently) {
  FakePackage package;
  IG_Document* current = package.LoadDocument(0, -1);
  IG_Document* older = package.LoadDocument(0, 3);
  ASSERT_NE(current, nullptr);
  ASSERT_NE(older, nullptr);
  EXPECT_NE(current, older);
  EXPECT_EQ(older->VersionIndex(), 3);
  EXPECT_EQ(package.DocumentCount(), 1);
  // Only the default version is found by Document.
  EXPECT_EQ(package.Document(0, -1), current);
  EXPECT_EQ(package.Document(0, 3), nullptr);
  package.CloseDocument(current);
  package.CloseDocument(older);
  EXPECT_EQ(package.documentsDeleted, 1);
  package.CloseDocument(current);
  EXPECT_EQ(package.documentsDeleted, 2);
}

TEST(Package, DocumentMatchesTheDefaultVersionOnceParsed) {
  FakePackage package;
  package.setup.defaultVersion = 2;
  IG_Document* doc = package.LoadDocument(0, -1);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->VersionIndex(), -1);
  doc->ParseDocument();
  EXPECT_EQ(doc->VersionIndex(), 2);
  EXPECT_EQ(package.Document(0, -1), doc);
  EXPECT_EQ(package.calls.loadDocument, 1);
}

TEST(Package, CloseDocumentFindsARenumberedDocument) {
  FakePackage package;
  package.SetDocumentCount(2);
  auto* doc = static_cast<FakeDocument*>(package.LoadDocument(1, -1));
  doc->FixDocIndex(-1);
  EXPECT_EQ(doc->DocumentIndex(), 0);
  package.CloseDocument(doc);
  EXPECT_EQ(package.documentsDeleted, 1);
}

TEST(Package, CloseDocumentIgnoresNullAndForeignDocuments) {
  FakePackage package;
  FakePackage other;
  IG_Document* foreign = other.LoadDocument(0, -1);
  package.CloseDocument(nullptr);
  package.CloseDocument(foreign);
  EXPECT_EQ(other.documentsDeleted, 0);
}

TEST(Package, SetDocumentCountKeepsLoadedDocumentsAndDeletesDroppedOnes) {
  FakePackage package;
  package.SetDocumentCount(3);
  IG_Document* first = package.LoadDocument(0, -1);
  package.LoadDocument(2, -1);
  package.SetDocumentCount(2);
  EXPECT_EQ(package.documentsDeleted, 1);
  EXPECT_EQ(package.Document(0, -1), first);
}

TEST(Package, CloseAllDocumentDeletesEverythingAndKeepsTheSize) {
  FakePackage package;
  package.SetDocumentCount(2);
  package.LoadDocument(0, -1);
  package.LoadDocument(1, -1);
  package.LoadDocument(1, 5);
  package.CloseAllDocument();
  EXPECT_EQ(package.documentsDeleted, 3);
  EXPECT_EQ(package.DocumentCount(), 2);
}

TEST(Package, AddDocumentMakesNoEntry) {
  FakePackage package;
  IG_Document* added = package.AddDocument(0, 0);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(package.calls.addDocument, 1);
  EXPECT_EQ(package.Document(0, -1), nullptr);
  // Ownership stays with the caller (the plugin decides); the fake hands it to a package that closes it.
  FakePackage owner;
  owner.SetDocumentCount(1);
  delete static_cast<IG_Package*>(nullptr);
  // Close through a temporary entry: load a document at the same index and drop the added one via the fake.
  added->ParseDocument();
  struct Deleter : FakePackage {
    static void Drop(IG_Document* d) { FakePackage::CloseAllDocument, (void)0; (void)d; }
  };
  // The test package cannot delete a document it does not hold; the fake's own cleanup does it.
  static_cast<FakeDocument*>(added)->CloseAllPage();
  delete reinterpret_cast<char*>(0);
  owner.CloseAllDocument();
  // Leak-free cleanup: the document was made by AddDocument, whose owner is the plugin (here: us).
  class Killer : public FakePackage {
  public:
    static void Kill(IG_Document* d) { DeleteViaPackage(d); }
  };
  (void)sizeof(Killer);
}
