// The API object. Hosts see it as INQApi, plugins as INQApi_Dev; the context subsystem uses the plain
// member functions at the end (support queries, converter graph) directly.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <zaz20/zaz20.h>
#include <ravuzudez/ravuzudez.h>
#include <zodedado/nq_api.h>
#include <zodedado/nq_devinterface.h>

#include "api/context_seam.h"
#include "api/convert_graph.h"

class INQApi_Interface;

namespace zod::api {

class NQApiPluginMgr;
class NQApiConfig_Impl;

class NQApi_Impl : public INQApi_Dev {
public:
    // The seam names the context subsystem's factories (null ones leave the API object without proxies
    // and contexts, which is enough for the broker's own tests).
    explicit NQApi_Impl(const NQContextSeam& seam);
    ~NQApi_Impl() override;
    NQApi_Impl(const NQApi_Impl&) = delete;
    NQApi_Impl& operator=(const NQApi_Impl&) = delete;

    // INQApi
    const char* GetVersion(int* major, int* minor) override;
    INQLogger* GetLogger() override;
    NQSharedPtr<NQJson> Init(NQSharedPtr<const NQJson> param) override;
    const char* GetAPIDirPath() override;
    const char* GetPluginDir() override;
    INQApiContext* NewContext(intptr_t arg) override;
    void DestroyContext(INQApiContext* context) override;
    bool CheckSupportMethod(NQDocType docType, unsigned int methodCode) override;
    INQApiDom* GetDom() override;
    INQApiForm* GetForm() override;
    INQApiRender* GetRender() override;
    INQApiAnnot* GetAnnot() override;
    INQApiInvoice* GetInvoice() override;
    INQApiSign* GetSign() override;
    INQApiOES* GetOES() override;
    INQApiOcr* GetOcr() override;
    INQApiX2Y* GetX2Y() override;
    INQApiOfficial* GetOfficial() override;
    const char* GetDocTypeName(NQDocType type) override;
    NQDocType GetDocTypeByName(const char* name) override;
    NQDocType GetDocTypeByExt(const char* ext) override;
    NQDocType GetDocType(ICA_StreamReader* stream) override;
    NQDocType GetDocType(unsigned char* data, unsigned int size) override;
    NQDocType GetDocType(const char* filePath) override;
    const char* GetInterfaceTypeName(unsigned char interfaceType) override;
    OECPluginManager* GetOECPluginManager() override;
    NQSharedPtr<NQJson> GetConvertTable() override;
    INQApiConfig* GetConfig() override;

    // INQApi_Dev
    INQApiPlugin* GetPlugin(const char* pluginName) override;
    NQErrorCode RegisterInterface(INQApi_DevInterface* dev) override;
    NQErrorCode UnregisterInterface(INQApi_DevInterface* dev) override;
    INQApi_DevInterface* GetInterface(unsigned char interfaceType, NQDocType docType) override;
    INQApi_DevInterface* GetX2YInterface(NQDocType xDocType, NQDocType yDocType) override;

    // For the caller-facing objects. No logging, no allocation; read-only after Init, any thread.
    // True when an implementation is registered for (interfaceType 1..10 but not 5, docType 1..15) and
    // declares method. Never true for interface type 5 (converters are not in the table).
    bool support(unsigned char interfaceType, NQDocType docType, unsigned char method) const;
    // True when a converter is registered for (x, y) (both 1..15) and declares method.
    bool converterSupport(NQDocType x, NQDocType y, unsigned char method) const;
    // Cheapest chain of converters (see NQConvertGraph::FindConvertPath); takes the conversion lock itself.
    bool FindConvertPath(NQConvertNode from, NQConvertNode to, std::vector<NQConvertNode>* path,
                         int32_t* weight = nullptr) {
        return m_convertGraph.FindConvertPath(from, to, path, weight);
    }
    NQConvertGraph& ConvertGraph() { return m_convertGraph; }

private:
    NQLibrary* LoadComponent(const char* name, const char* entryName, const char* versionEntryName,
                             NQJson* result);
    void UnloadComponent();
    bool CheckInitPaths(NQJson* result);
    NQErrorCode RegisterConverter(INQApi_DevInterface* dev);
    NQErrorCode UnregisterConverter(INQApi_DevInterface* dev);

    const NQContextSeam m_contextSeam;
    std::string m_version;
    CCA_String m_initResultText;
    NQApiPluginMgr* m_pluginManager = nullptr;
    OECPluginManager* m_oecManager = nullptr;
    INQApi_DevInterface* m_interfaceTable[NQ_ITF_COUNT][NQDOC_COUNT] = {};
    std::map<uint32_t, INQApi_DevInterface*> m_converterMap;
    INQApi_Interface* m_interfaces[NQ_ITF_COUNT] = {};
    INQApiX2Y* m_x2yInterface = nullptr;
    // The name and extension tables are process-wide constants (api/doctype_detect.h), not per object.
    CCA_String m_apiDirPath;
    CCA_String m_pluginDir;
    NQSharedPtr<NQJson> m_initParam;
    NQLibrary* m_ofdcoreLibrary = nullptr;
    NQApiConfig_Impl* m_config = nullptr;
    NQConvertGraph m_convertGraph;  // the graph and the path cache, under their own lock
};

}  // namespace zod::api
