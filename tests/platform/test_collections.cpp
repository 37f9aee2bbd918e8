/*
 * Tests for the CCA array, list, map and mutex types, covering bounds checks on indexes and
 * positions, value copies, position-based walks and recursive locking. Each test works on its own
 * container, and the threaded cases share a single container with no outside lock.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include <zaz20/ca_array.h>
#include <zaz20/ca_list.h>
#include <zaz20/ca_map.h>
#include <zaz20/ca_mutex.h>

namespace {

TEST(CCAArray, SizeIndexInsertRemove) {
    CCA_ArrayTemplate<int> a;
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.GetUpperBound(), -1);
    // Add returns the index of the new element.
    EXPECT_EQ(a.Add(1), 0);
    EXPECT_EQ(a.Add(3), 1);
    EXPECT_TRUE(a.InsertAt(1, 2));
    // An index equal to the size is valid and appends; 9 and -1 are outside 0 to size and fail.
    EXPECT_TRUE(a.InsertAt(3, 4));  // at the end
    EXPECT_FALSE(a.InsertAt(9, 5));
    EXPECT_FALSE(a.InsertAt(-1, 5));
    // The third argument is a count, so two zeros go to the front: [1,2,3,4] becomes
    // [0,0,1,2,3,4].
    EXPECT_TRUE(a.InsertAt(0, 0, 2));
    ASSERT_EQ(a.GetSize(), 6);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[2], 1);
    EXPECT_EQ(a[5], 4);
    // Removing index 0 leaves [0,1,2,3,4]; a count of 99 from index 3 is clamped to the end,
    // leaving [0,1,2], so index 3 is now out of range.
    EXPECT_TRUE(a.RemoveAt(0));
    EXPECT_TRUE(a.RemoveAt(3, 99));  // clamped to the end
    EXPECT_FALSE(a.RemoveAt(3));
    EXPECT_EQ(a.GetSize(), 3);
    EXPECT_EQ(a.GetAt(2), 2);
    // An out-of-range GetAt gives 0 instead of failing.
    EXPECT_EQ(a.GetAt(7), 0);
    EXPECT_TRUE(a.SetAt(0, 9));
    EXPECT_FALSE(a.SetAt(3, 9));
    // SetAtGrow extends [9,1,2] to six elements and fills the gap with 0, so the sum is 9+1+2+7.
    EXPECT_TRUE(a.SetAtGrow(5, 7));
    EXPECT_EQ(a.GetSize(), 6);
    EXPECT_EQ(a.Find(7), 5);
    EXPECT_EQ(a.Find(42), -1);
    int sum = 0;
    for (int v : a) sum += v;
    EXPECT_EQ(sum, 9 + 1 + 2 + 7);
    a.RemoveAll();
    // RemoveAll frees the storage as well, so the data pointer is null.
    EXPECT_EQ(a.GetData(), nullptr);
}

TEST(CCAArray, SetSizeFillsNullAndCopies) {
    CCA_ArrayTemplate<int*> ptrs;
    int x = 5;
    ptrs.Add(&x);
    // Growing fills the new slots with nullptr, and a negative size empties the array.
    ptrs.SetSize(4);
    ASSERT_EQ(ptrs.GetSize(), 4);
    EXPECT_EQ(ptrs[0], &x);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(ptrs[i], nullptr);
    ptrs.SetSize(-3);
    EXPECT_EQ(ptrs.GetSize(), 0);

    CCA_ArrayTemplate<unsigned> a;
    a.SetSize(2);
    a[1] = 8;
    CCA_ArrayTemplate<unsigned> b(a);
    CCA_ArrayTemplate<unsigned> c;
    c = a;
    // b and c were copied before this write and keep 8, so both copy paths make deep copies.
    a[1] = 1;
    EXPECT_EQ(b[1], 8u);
    EXPECT_EQ(c[1], 8u);
    c.Append(b);
    EXPECT_EQ(c.GetSize(), 4);
    // Copying c onto itself leaves its four elements.
    c.Copy(c);
    EXPECT_EQ(c.GetSize(), 4);
    CCA_ArrayTemplate<unsigned> moved(std::move(c));
    EXPECT_EQ(moved.GetSize(), 4);
}

TEST(CCAArray, ObjectsAreCopiedIn) {
    CCA_ObjArrayTemplate<std::string> objs;
    std::string s = "abc";
    objs.Add(s);
    // The object array stores its own copy, so later changes to s do not reach it.
    s = "changed";
    EXPECT_EQ(objs[0], "abc");
    CCA_ObjArrayTemplate<std::string> copy = objs;
    EXPECT_EQ(copy.GetAt(0), "abc");
}

// Four threads each add 2000 with no outside lock, so Add must serialize itself to reach 8000.
TEST(CCAArray, ConcurrentAddsAreSafe) {
    CCA_ArrayTemplate<int> a;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&a] {
            for (int i = 0; i < 2000; ++i) a.Add(i);
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(a.GetSize(), 8000);
}

TEST(CCAList, PositionsWalkBothWays) {
    CCA_ListTemplate<int> list;
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    list.AddTail(2);
    list.AddTail(3);
    // After the tail adds and this head add the list is [1,2,3]; 15 then goes after 1, and a null
    // position puts 0 at the head and 4 at the tail.
    CA_POSITION first = list.AddHead(1);
    list.InsertAfter(first, 15);
    list.InsertBefore(nullptr, 0);
    list.InsertAfter(nullptr, 4);
    std::vector<int> forward, backward;
    // GetNext returns the element at p and moves p on, and the loop ends when p becomes null.
    for (CA_POSITION p = list.GetHeadPosition(); p;) forward.push_back(list.GetNext(p));
    for (CA_POSITION p = list.GetTailPosition(); p;) backward.push_back(list.GetPrev(p));
    EXPECT_EQ(forward, (std::vector<int>{0, 1, 15, 2, 3, 4}));
    EXPECT_EQ(backward, (std::vector<int>{4, 3, 2, 15, 1, 0}));
    EXPECT_EQ(list.GetCount(), 6);
    CA_POSITION p15 = list.Find(15);
    ASSERT_NE(p15, nullptr);
    // After 15 is removed the list is [0,1,2,3,4], so index 2 holds 2 and index 9 has no position.
    list.RemoveAt(p15);
    EXPECT_EQ(list.Find(15), nullptr);
    EXPECT_EQ(list.GetAt(list.FindIndex(2)), 2);
    EXPECT_EQ(list.FindIndex(9), nullptr);
    EXPECT_EQ(list.RemoveHead(), 0);
    EXPECT_EQ(list.RemoveTail(), 4);
    EXPECT_EQ(list.GetHead(), 1);
    EXPECT_EQ(list.GetTail(), 3);
    // The copy keeps [1,2,3] after the source is emptied.
    CCA_ListTemplate<int> copy = list;
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(copy.GetCount(), 3);
}

TEST(CCAMap, LookupSetRemoveIterate) {
    CCA_MapStringToString map(CCA_MapStringToString::CalcHashTableSize(10));
    EXPECT_TRUE(map.IsEmpty());
    map.SetAt("a", "1");
    map.SetAt("b", "2");
    map["c"] = "3";
    // Setting an existing key replaces its value, so the count stays 3.
    map.SetAt("a", "one");
    EXPECT_EQ(map.GetCount(), 3);
    CCA_String v;
    EXPECT_TRUE(map.Lookup("a", v));
    EXPECT_EQ(v, "one");
    // A failed Lookup leaves v unchanged.
    EXPECT_FALSE(map.Lookup("zz", v));
    EXPECT_EQ(v, "one");
    EXPECT_NE(map.Find("b"), nullptr);
    EXPECT_EQ(map.Find("zz"), nullptr);
    std::set<std::string> seen;
    // Iteration order is unspecified, so pairs are gathered into a set.
    for (CA_POSITION p = map.GetStartPosition(); p;) {
        CCA_String key, value;
        map.GetNextAssoc(p, key, value);
        seen.insert(std::string(key.c_str()) + "=" + value.c_str());
    }
    EXPECT_EQ(seen, (std::set<std::string>{"a=one", "b=2", "c=3"}));
    EXPECT_TRUE(map.RemoveKey("b"));
    EXPECT_FALSE(map.RemoveKey("b"));
    map.RemoveAll();
    EXPECT_EQ(map.GetStartPosition(), nullptr);

    int x = 1;
    CCA_MapStringToPtr<int> ptrs;
    ptrs.SetAt("x", &x);
    int* got = nullptr;
    EXPECT_TRUE(ptrs.Lookup("x", got));
    EXPECT_EQ(got, &x);
}

TEST(CCAMap, HashHelpers) {
    EXPECT_EQ(CCA_MapStringToString::HashKey("abc"), CCA_MapStringToString::HashKey("abc"));
    EXPECT_NE(CCA_MapStringToString::HashKey("abc"), CCA_MapStringToString::HashKey("abd"));
    // A null key hashes like the empty string.
    EXPECT_EQ(CCA_MapStringToString::HashKey(nullptr), CCA_MapStringToString::HashKey(""));
    // An empty request gives 17, and 1000 entries get at least 1250 buckets.
    EXPECT_EQ(CCA_MapStringToString::CalcHashTableSize(0), 17u);
    EXPECT_GE(CCA_MapStringToString::CalcHashTableSize(1000), 1250u);
}

TEST(CCAMutex, RecursiveAndScoped) {
    CCA_MutexObject m;
    {
        CCA_MutexLock outer(m);
        // The same thread locks twice, once by reference and once by pointer, and TryLock still
        // succeeds, so the mutex is recursive; Unlock balances the TryLock.
        CCA_MutexLock inner(&m);
        EXPECT_TRUE(m.TryLock());
        m.Unlock();
    }
    // A scoped lock built from a null pointer is accepted.
    CCA_MutexLock none(nullptr);
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                CCA_MutexLock hold(m);
                ++counter;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(counter, 4000);
}

}  // namespace
