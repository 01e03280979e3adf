/*
 * Keeps the print plate's scene: the loaded models (m_models, keyed by model id) and their placed
 * instances (m_instances, VSLModelPainter keyed by painter number), the current selection, and the
 * rotate and scale gizmos. Adding, duplicating, editing and removing instances all go through
 * here, and each is refused while a support or slice job touches what it would change. Support and
 * slice jobs are counted in m_jobs and started a few at a time from m_supportStarts and
 * m_sliceStarts; a worker's done signal comes back queued to the scene's thread, which joins it
 * and starts the next queued one. Once every slice job has ended, the slice layers collected under
 * m_pSceneMutex are handed, together with the machine settings, to the print file writers through
 * RunOnSceneThread.
 */
#include "VSL3DScene.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>
#include "VSLModel3D.h"
#include "VSLModelLoader.h"
#include "VSLModelPainter.h"
#include "contour/slicegeometry.h"
#include "printfile/printfilewriter.h"
#include "support/DLPSupportStructure.h"
#include "vslfunction/geometry.h"

#include <QApplication>
#include <QDebug>
#include <QMessageBox>
#include <QMetaObject>
#include <QOpenGLContext>
#include <QThread>

// The mutex guards the slice layers that slice workers append to. It is created here and deleted
// last in the destructor, after every painter that could still lock it.
VSL3DScene::VSL3DScene() : m_pSceneMutex(new QMutex) {}

// Painters go before models because each instance points at its model, and the selected and
// hovered pointers are cleared since they point into the deleted painters.
VSL3DScene::~VSL3DScene()
{
    // Slices end at their next layer; ask them all before waiting for any.
    for (VSLModelPainter* p : qAsConst(m_instances))
        p->m_bStopSlice = true;
    // Each painter waits for its own workers before it goes.
    for (VSLModelPainter* p : qAsConst(m_instances))
        delete p;
    m_instances.clear();
    m_pSelModelPainter = nullptr;
    m_pHoverModelPainter = nullptr;
    for (VSLModel3D* m : qAsConst(m_models))
        delete m;
    m_models.clear();
    delete m_pSceneMutex;
}

bool VSL3DScene::UseViewContext()
{
    // Without a callback to make the view's context current, the scene can only report whether
    // some OpenGL context is current already.
    if (!m_fnMakeViewCurrent)
        return QOpenGLContext::currentContext() != nullptr;
    if (m_fnMakeViewCurrent())
        return true;
    // If the view's context cannot be made current, whatever other context is current is released,
    // so display lists are not created in or deleted from a context they do not belong to.
    if (QOpenGLContext* other = QOpenGLContext::currentContext())
        other->doneCurrent();
    return false;
}

// ---------------------------------------------------------------- registry

void VSL3DScene::ConnectInstance(VSLModelPainter* instance)
{
    // The painter number travels with the connection, so a done signal whose
    // instance has meanwhile gone still counts its job down.
    const int number = instance->m_nNumber;
    // Queued, so the handler runs in the scene's thread whichever thread emits the signal, and
    // only after the slot that emitted it has returned.
    connect(instance, &VSLModelPainter::sig_GenSupportDone, this, [this, number] { OnSupportJobDone(number); },
            Qt::QueuedConnection);
    connect(instance, &VSLModelPainter::sig_MPSliceDone, this, [this, number] { OnSliceJobDone(number); },
            Qt::QueuedConnection);
}

// A host can supply its own warning through m_fnOutOfRangeWarning; otherwise the warning is a
// modal box that blocks until it is dismissed, or only a log line when there is no widget
// application.
void VSL3DScene::ShowOutOfRangeWarning()
{
    if (m_fnOutOfRangeWarning) {
        m_fnOutOfRangeWarning();
        return;
    }
    // A message box needs a widget application; a headless host only logs.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qWarning("Model is out of range, please scale it");
        return;
    }
    QMessageBox box(QMessageBox::Warning, QString(), tr("Model is out of range, please scale it"),
                    QMessageBox::Ok, nullptr, Qt::Dialog | Qt::FramelessWindowHint);
    box.setStyleSheet("* { background-color: rgb(0, 0, 0); color: rgb(255, 255, 255); } QPushButton "
                      "{background-color: rgb(125, 125, 125);}");
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

// Sets both m_lastAddResult and m_strLoadError so that a caller who only sees false can still tell
// this refusal apart from a failed read.
bool VSL3DScene::RefuseAddWhileJobsRun()
{
    // Placement may re-centre every instance; a running worker reads its
    // instance's matrix, so nothing is added until all jobs have ended.
    if (!m_jobs.AnyJob())
        return false;
    m_lastAddResult = SceneOp::JobRunning;
    m_strLoadError = tr("a support or slice job is still running");
    return true;
}

bool VSL3DScene::AddModel(QString path)
{
    // The lambda captures path by reference, which holds because AddModelWith calls it before it
    // returns and never keeps it.
    return AddModelWith(path, [&path](VSLModel3D* model) { return model->LoadSTLFile(path); });
}

// Takes triangles read elsewhere. An empty read is reported with readError as Unchanged, unless a
// running job makes it JobRunning first, which is the same order AddModelWith checks in.
bool VSL3DScene::AddReadModel(QString path, QVector<VSLTriangle3D> triangles, QString readError)
{
    if (triangles.isEmpty()) {
        m_strLoadWarning.clear();
        if (RefuseAddWhileJobsRun())
            return false;
        m_lastAddResult = SceneOp::Unchanged;
        m_strLoadError = readError;
        return false;
    }
    return AddModelWith(path, [&](VSLModel3D* model) {
        // The triangles parameter is this function's own copy, so moving it into the model leaves
        // nothing that the caller still holds.
        model->LoadTriangles(path, std::move(triangles));
        return true;
    });
}

// Either adds a new instance of a model that is already loaded, or loads a new model and adds its
// first instance. m_lastAddResult and m_strLoadError tell why false came back, and
// m_strLoadWarning carries any non-fatal remark from the load.
bool VSL3DScene::AddModelWith(QString path, const std::function<bool(VSLModel3D*)>& load)
{
    m_strLoadWarning.clear();
    if (RefuseAddWhileJobsRun())
        return false;
    m_lastAddResult = SceneOp::Done;
    UseViewContext(); // the new model's display lists
    // A file read before is another instance of its model, unless it was
    // rewritten since with other corners: then it is a model of its own.
    auto addInstanceOf = [this](VSLModel3D* model) {
        auto* instance = new VSLModelPainter(model, this);
        ConnectInstance(instance);
        AppendModelPainter(instance);
        return true;
    };
    // First match, done before any read: the same path with a non-empty stamp equal to the stored
    // one is taken for the same file. An empty stamp never matches, so it always leads to a read.
    const QString stamp = VSLModel3D::FileStamp(path);
    for (VSLModel3D* model : qAsConst(m_models))
        if (model->m_strFileName == path && !stamp.isEmpty() && model->fileStamp() == stamp)
            return addInstanceOf(model);
    auto* model = new VSLModel3D;
    // Connected before the load starts the pass, so its completion is never lost.
    connect(model->fixerThread(), &FixerThread::sig_FixerStatusChanged, this, &VSL3DScene::slot_SceneUpdateStatus,
            Qt::QueuedConnection);
    // A failed load leaves the scene as it was. The model object is deleted here; its error text
    // is copied out first.
    if (!load(model)) {
        m_lastAddResult = SceneOp::Unchanged;
        m_strLoadError = model->loadError();
        delete model;
        return false;
    }
    // Second match, done after the read: a file whose stamp changed but whose corners digest is
    // unchanged is still the same model. Its stamp is refreshed so that the next add of it matches
    // before reading.
    for (VSLModel3D* read : qAsConst(m_models)) {
        if (read->m_strFileName == path && read->cornersDigest() == model->cornersDigest()) {
            read->setFileStamp(model->fileStamp()); // written again, the same
            delete model;
            return addInstanceOf(read);
        }
    }
    m_strLoadWarning = model->loadWarning();
    if (!m_strLoadWarning.isEmpty())
        qWarning().noquote() << m_strLoadWarning;
    // Only a model that is really new is stored and announced through the status slot; the two
    // paths that add an instance return before this point.
    m_models.insert(model->m_nModelId, model);
    slot_SceneUpdateStatus();

    auto* instance = new VSLModelPainter(model, this);
    ConnectInstance(instance);
    // The range check runs only for a new model's first instance, on the instance as it was built
    // and before it is appended.
    if (IsOutRange(instance))
        ShowOutOfRangeWarning();
    AppendModelPainter(instance);
    return true;
}

// Builds an instance from the triangles already held in the static VSLModel3D::m_vT rather than
// from a file. With none held, nothing is added and the result is Unchanged.
bool VSL3DScene::showModel(QString path)
{
    if (RefuseAddWhileJobsRun())
        return false;
    m_lastAddResult = SceneOp::Unchanged;
    if (VSLModel3D::m_vT.isEmpty())
        return false;
    m_lastAddResult = SceneOp::Done;
    UseViewContext();
    auto* model = new VSLModel3D;
    model->m_strFileName = path;
    // Connected before the pass starts: the window's "Checking the model"
    // notice goes when the scene hears it end.
    connect(model->fixerThread(), &FixerThread::sig_FixerStatusChanged, this, &VSL3DScene::slot_SceneUpdateStatus,
            Qt::QueuedConnection);
    model->showModel(path);
    // The pass opens the mesh-ready gate that slicing waits on, and the job
    // connections count a slice down: without them a slice of this instance
    // would leave the scene busy for ever.
    model->FixModel();
    m_models.insert(model->m_nModelId, model);
    auto* instance = new VSLModelPainter(model, this);
    ConnectInstance(instance);
    AppendModelPainter(instance);
    return true;
}

// The copy shares the source's model (source->m_pModel) rather than loading it again, so it is one
// more instance of that model.
SceneOp VSL3DScene::DuplicateSelectedModel()
{
    VSLModelPainter* source = m_pSelModelPainter;
    if (!source)
        return SceneOp::NoSelection;
    // The copy reads the support map that a running worker writes, and its
    // placement may re-centre every instance.
    if (m_jobs.AnyJob())
        return SceneOp::JobRunning;
    // Copying and drawing the supports come before the connections and the append, so the new
    // instance is complete when it joins the registry.
    auto* copy = new VSLModelPainter(source->m_pModel, this);
    copy->DuplicateModelPainterX(source);
    copy->DrawSupportX();
    ConnectInstance(copy);
    AppendModelPainter(copy);
    return SceneOp::Done;
}

SceneOp VSL3DScene::RemoveSelectedModel()
{
    VSLModelPainter* instance = m_pSelModelPainter;
    if (!instance)
        return SceneOp::NoSelection;
    // Only the selected instance's own jobs block a removal, or a print file being written; other
    // instances may keep running their jobs.
    if (m_jobs.IsBusy(instance->m_nNumber) || IsWritingPrintFile())
        return SceneOp::JobRunning;
    VSLModel3D* model = instance->m_pModel;
    // The instance's lists, and its model's when it goes too.
    UseViewContext();
    m_instances.remove(instance->m_nNumber);
    if (m_pHoverModelPainter == instance)
        m_pHoverModelPainter = nullptr;
    m_pSelModelPainter = nullptr;
    delete instance;

    // The model's instance count is read after the instance is deleted, so a model goes together
    // with its last instance, and with it the SLC plate record that refers to that model.
    if (model->m_nInstanceCount < 1) {
        if (model->m_nModelId == m_slcPlate.modelId)
            m_slcPlate = SlcPlate();
        m_models.remove(model->m_nModelId);
        delete model;
        if (m_models.isEmpty())
            emit signal_AllModelDel();
    }
    // Any removal makes the collected slice layers stale, so both model and support layers are
    // dropped, even when the model itself stays.
    m_modelSliceLayers.clear();
    m_supportSliceLayers.clear();
    return SceneOp::Done;
}

// Writes every instance's placed triangles as one binary file and sets center to the middle of
// their joint box. With no triangles, center keeps the value it was given.
bool VSL3DScene::SaveAllModels(QString path, QVector3D& center) const
{
    if (m_instances.isEmpty())
        return false;
    VSLModelWriter writer;
    for (VSLModelPainter* p : m_instances)
        writer.AddTriangles(p->GetRealTriangles());
    if (!writer.triangles.isEmpty()) {
        QVector3D lo = writer.triangles[0].vertices[0];
        QVector3D hi = lo;
        for (const VSLTriangle3D& t : qAsConst(writer.triangles)) {
            for (const QVector3D& v : t.vertices) {
                for (int a = 0; a < 3; ++a) {
                    lo[a] = qMin(lo[a], v[a]);
                    hi[a] = qMax(hi[a], v[a]);
                }
            }
        }
        // For example, lo (0, 0, 0) and hi (10, 20, 5) give a center of (5, 10, 2.5).
        center = (lo + hi) * 0.5f;
    }
    return writer.WriterBinary(path);
}

// Returns a new model holding the selected instance's placed triangles and bounds. The scene does
// not keep it, so the caller owns it. Without a selection it returns null.
VSLModel3D* VSL3DScene::SaveTransModel()
{
    if (!m_pSelModelPainter)
        return nullptr;
    auto* model = new VSLModel3D;
    --VSLModel3D::ms_nModelCount; // an export does not use up a model id
    // The id is the negated painter number, so instance 3 is exported with id -3.
    model->m_nModelId = -m_pSelModelPainter->m_nNumber;
    model->m_vTriangles = m_pSelModelPainter->GetRealTriangles();
    model->m_maxBound = m_pSelModelPainter->m_maxBound;
    model->m_minBound = m_pSelModelPainter->m_minBound;
    model->m_center = (model->m_maxBound + model->m_minBound) / 2;
    return model;
}

// Merges every instance into one new model with id -1. Its box is the union of the instances'
// stored bounds, seeded from the first instance and widened one axis at a time by the others.
VSLModel3D* VSL3DScene::SaveAllTransModels()
{
    auto* model = new VSLModel3D;
    model->m_nModelId = -1;
    bool first = true;
    for (VSLModelPainter* p : qAsConst(m_instances)) {
        model->m_vTriangles += p->GetRealTriangles();
        if (first) {
            model->m_maxBound = p->m_maxBound;
            model->m_minBound = p->m_minBound;
            first = false;
            continue;
        }
        for (int a = 0; a < 3; ++a) {
            model->m_maxBound[a] = qMax(model->m_maxBound[a], p->m_maxBound[a]);
            model->m_minBound[a] = qMin(model->m_minBound[a], p->m_minBound[a]);
        }
    }
    model->m_center = (model->m_maxBound + model->m_minBound) / 2;
    return model;
}

// Like SaveAllTransModels but for the placed supports, with id -2. Here the box is taken from the
// support vertices themselves, and the first vertex seen seeds both corners.
VSLModel3D* VSL3DScene::SaveAllTransSupports()
{
    auto* model = new VSLModel3D;
    model->m_nModelId = -2;
    bool first = true;
    for (VSLModelPainter* p : qAsConst(m_instances)) {
        const QVector<VSLTriangle3D> tris = p->GetRealTrianglesSup();
        for (const VSLTriangle3D& t : tris) {
            for (const QVector3D& v : t.vertices) {
                if (first) {
                    model->m_maxBound = model->m_minBound = v;
                    first = false;
                }
                for (int a = 0; a < 3; ++a) {
                    model->m_maxBound[a] = qMax(model->m_maxBound[a], v[a]);
                    model->m_minBound[a] = qMin(model->m_minBound[a], v[a]);
                }
            }
        }
        model->m_vTriangles += tris;
    }
    model->m_center = (model->m_maxBound + model->m_minBound) / 2;
    return model;
}

// Writes each model's bounds in turn, so the outputs end with those of the last model in the
// container's iteration order. With no models they keep the values passed in.
void VSL3DScene::GetModelMax(QVector3D& max, QVector3D& min) const
{
    for (VSLModel3D* m : m_models) {
        max = m->m_maxBound;
        min = m->m_minBound;
    }
}

// ------------------------------------------------------------------ status

int VSL3DScene::slot_SceneUpdateStatus()
{
    // An empty scene is reported as its own status. Otherwise a checkStatus or fixStatus of -1 on
    // any one model makes the whole scene Edited rather than Ready.
    if (m_models.isEmpty()) {
        emit sig_SceneStatusChanged(VexmorEditStatEmpty);
        return VexmorEditStatEmpty;
    }
    bool busy = false;
    for (VSLModel3D* m : qAsConst(m_models)) {
        if (m->checkStatus() == -1 || m->fixStatus() == -1) {
            busy = true;
            break;
        }
    }
    const int status = busy ? VexmorEditStatEdited : VexmorEditStatReady;
    emit sig_SceneStatusChanged(status);
    return status;
}

// Returns 0 when no registered instance matches the sender, and the two slots below treat 0 as a
// signal from no instance.
int VSL3DScene::NumberOfSender() const
{
    // Compared as an address only: the sender may already be gone.
    const QObject* s = sender();
    for (auto it = m_instances.cbegin(); it != m_instances.cend(); ++it)
        if (static_cast<const QObject*>(it.value()) == s)
            return it.key();
    return 0;
}

void VSL3DScene::slot_MPGenSupportDone()
{
    if (const int number = NumberOfSender())
        OnSupportJobDone(number);
}

void VSL3DScene::slot_MPSliceDone()
{
    if (const int number = NumberOfSender())
        OnSliceJobDone(number);
}

void VSL3DScene::OnSupportJobDone(int painterNumber)
{
    // EndSupport refusing means the job was already ended or cancelled, so a late or repeated done
    // signal does nothing at all.
    if (!m_jobs.EndSupport(painterNumber))
        return;
    // Frees a running slot before the next queued worker is started below.
    m_supportStarts.Ended();
    if (VSLModelPainter* p = m_instances.value(painterNumber)) {
        // The done signal is the run's last act: joining makes its records ours.
        p->m_pSupportThread->wait();
        p->EndSupportJob();
        p->DrawSupportX();
    }
    // Each job that ends lets a queued one start. If the system refuses a thread, every start
    // still waiting is cancelled.
    if (!StartQueuedSupportWorkers())
        StopSupportForLackOfThreads();
    emit sig_Update();
    emit sig_SupportJobEnded();
}

void VSL3DScene::OnSliceJobDone(int painterNumber)
{
    // As with supports, a done signal for a slice job that has already ended or been cancelled is
    // ignored.
    if (!m_jobs.EndSlice(painterNumber))
        return;
    m_sliceStarts.Ended();
    if (VSLModelPainter* p = m_instances.value(painterNumber)) {
        p->m_pSliceThread->wait();
        // The slice cut moved copies and left the records and their lists
        // as they were; a frame drawn while it ran is drawn again.
        if (p->m_bHasSupports)
            emit sig_Update();
    }
    if (!StartQueuedSliceWorkers())
        StopSliceForLackOfThreads(tr("The system refused the threads slicing needs; the slice was stopped."));
    // The rest runs only once, after the last slice job of the batch has ended.
    if (m_jobs.sliceJobs() != 0)
        return;
    // An error already set, such as one from StopSliceForLackOfThreads, is kept. Only when there
    // is none is the plate checked for an instance that enclosed no area.
    if (m_strSliceError.isEmpty()) {
        m_strSliceError = ModelWithoutArea();
        if (!m_strSliceError.isEmpty())
            qWarning().noquote() << m_strSliceError;
    }
    if (!m_strSliceError.isEmpty()) {
        // A plate with instances missing is no result to print.
        {
            QMutexLocker lock(m_pSceneMutex);
            m_modelSliceLayers.clear();
        }
        emit sig_SliceSceneDone(0);
        return;
    }
    // The plate layers are added only to a good result, and the count that is announced includes
    // them.
    if (m_nPlateLayers != 0)
        AddPlatform(m_nPlateLayers);
    emit sig_SliceSceneDone(m_modelSliceLayers.size());
}

// ------------------------------------------------------ selection and edits

bool VSL3DScene::IsInstanceBusy(VSLModelPainter* instance) const
{
    // A null instance counts as not busy.
    return instance && m_jobs.IsBusy(instance->m_nNumber);
}

// Puts the rotate gizmo at the instance's center with a radius of half its largest length and fits
// the scale gizmo to its box. Both lose any selected part.
void VSL3DScene::ResetGizmos(VSLModelPainter* instance)
{
    m_rotateCoord.ResetData({instance->m_center, instance->GetMaxLength() / 2});
    m_rotateCoord.m_nSelectedPart = -1;
    m_scaleCoord.m_maxBound = instance->m_maxBound;
    m_scaleCoord.m_minBound = instance->m_minBound;
    m_scaleCoord.m_nSelectedPart = -1;
}

// Pick names carry the painter number times ten, so a name of 35 selects instance 3. Any name that
// is not a painter's clears the selection.
void VSL3DScene::SetPickModelPainter(int name)
{
    m_pSelModelPainter = nullptr;
    if (!IsModelPainterName(name))
        return;
    VSLModelPainter* p = m_instances.value(name / 10);
    if (!p)
        return;
    m_pSelModelPainter = p;
    ResetGizmos(p);
}

void VSL3DScene::SetPickCoord(int name)
{
    // A name of 0 means nothing is hovered and becomes -1. Otherwise the part is the name divided
    // by ten, so 20 hovers part 2.
    const int part = name == 0 ? -1 : name / 10;
    if (EditMode == 1)
        m_rotateCoord.m_nHoverPart = part;
    else if (EditMode == 2)
        m_scaleCoord.m_nHoverPart = part;
}

void VSL3DScene::SelectPickCoord()
{
    if (EditMode == 1)
        m_rotateCoord.m_nSelectedPart = m_rotateCoord.m_nHoverPart;
    else if (EditMode == 2)
        m_scaleCoord.m_nSelectedPart = m_scaleCoord.m_nHoverPart;
}

SceneOp VSL3DScene::Apply()
{
    return Apply(EditMode);
}

// The pending transform is taken and reset to identity before any check, so every outcome, refused
// ones included, drops the transform, and the next drag starts from identity.
SceneOp VSL3DScene::Apply(int kind)
{
    const QMatrix4x4 pending = m_pendingTransform;
    m_pendingTransform.setToIdentity();
    if (!m_pSelModelPainter)
        return SceneOp::NoSelection;
    if (pending.isIdentity())
        return SceneOp::Unchanged;
    if (m_jobs.IsBusy(m_pSelModelPainter->m_nNumber))
        return SceneOp::JobRunning;
    // After a successful change, PushFree and ResetGizmos keep the other instances clear of it and
    // the gizmos fitted to its new box.
    if (!m_pSelModelPainter->ApplyConvertX(pending, kind))
        return SceneOp::Unchanged;
    PushFree(m_pSelModelPainter);
    ResetGizmos(m_pSelModelPainter);
    return SceneOp::Done;
}

SceneOp VSL3DScene::ResetSelectedModel()
{
    if (!m_pSelModelPainter)
        return SceneOp::NoSelection;
    if (m_jobs.IsBusy(m_pSelModelPainter->m_nNumber))
        return SceneOp::JobRunning;
    m_pSelModelPainter->ResetModelPainter();
    // Back in the middle of the plate, as any edit: the others make room.
    PushFree(m_pSelModelPainter);
    ResetGizmos(m_pSelModelPainter);
    return SceneOp::Done;
}

void VSL3DScene::UpdateCoord()
{
    if (m_pSelModelPainter)
        ResetGizmos(m_pSelModelPainter);
}

bool VSL3DScene::GetRotateInfo(QVector3D& center, QVector3D& axis) const
{
    // Part 0 rotates about +z, part 1 about -y and part 2 about +x; any other part gives a zero
    // axis.
    if (m_rotateCoord.m_nSelectedPart == -1 || !m_pSelModelPainter)
        return false;
    center = m_pSelModelPainter->m_center;
    switch (m_rotateCoord.m_nSelectedPart) {
    case 0: axis = QVector3D(0, 0, 1); break;
    case 1: axis = QVector3D(0, -1, 0); break;
    case 2: axis = QVector3D(1, 0, 0); break;
    default: axis = QVector3D(0, 0, 0); break;
    }
    return true;
}

bool VSL3DScene::GetScaleInfo(QVector3D& faceCorner, QVector3D& oppositeCorner, QVector3D& normal) const
{
    const int face = m_scaleCoord.m_nSelectedPart;
    if (face == -1 || !m_pSelModelPainter)
        return false;
    // Only parts 0 to 5 are faces. Any other non-negative part returns true without writing to the
    // outputs.
    if (face > 5 || face < 0)
        return true;
    const QVector3D mx = m_pSelModelPainter->m_maxBound;
    const QVector3D mn = m_pSelModelPainter->m_minBound;
    static const QVector3D normals[6] = {{0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    // Faces 1, 2 and 4 face +z, +x and +y and start at the max corner; faces 0, 3 and 5 face the
    // negative directions and start at the min corner. Face 2, for example, gives normal (1, 0, 0)
    // with faceCorner at the max bound.
    const bool maxFirst = face == 1 || face == 2 || face == 4;
    faceCorner = maxFirst ? mx : mn;
    oppositeCorner = maxFirst ? mn : mx;
    normal = normals[face];
    return true;
}

bool VSL3DScene::GetBottomCenter(QVector3D& v) const
{
    if (!m_pSelModelPainter)
        return false;
    // The center's x and y are dropped to the lowest z, the point where the instance sits on the
    // plate.
    v = QVector3D(m_pSelModelPainter->m_center.x(), m_pSelModelPainter->m_center.y(),
                  m_pSelModelPainter->m_minBound.z());
    return true;
}

bool VSL3DScene::GetModelCenter(QVector3D& v) const
{
    if (!m_pSelModelPainter)
        return false;
    v = m_pSelModelPainter->m_center;
    return true;
}

bool VSL3DScene::GetModelBound(QVector3D& max, QVector3D& min) const
{
    if (!m_pSelModelPainter)
        return false;
    max = m_pSelModelPainter->m_maxBound;
    min = m_pSelModelPainter->m_minBound;
    return true;
}

bool VSL3DScene::GetScaleValue(QVector3D& v) const
{
    if (!m_pSelModelPainter)
        return false;
    v = m_pSelModelPainter->m_scale;
    return true;
}

void VSL3DScene::SetScaleValue(QVector3D& v)
{
    if (m_pSelModelPainter)
        m_pSelModelPainter->m_scale = v;
}

void VSL3DScene::GetBound(QVector3D& max, QVector3D& min) const
{
    max = m_boundMax;
    min = m_boundMin;
}

// The printer box and grid take the sizes truncated to whole numbers: a size of 64.8 becomes 64.
// FootPlate later uses the pixel sizes kept here.
void VSL3DScene::SetBound(QVector3D const& max, QVector3D const& min, float pixelSizeX, float pixelSizeY)
{
    m_boundMax = max;
    m_boundMin = min;
    const QVector3D size = max - min;
    m_printerBox.SetBoxSize(int(size.x()), int(size.y()), int(size.z()));
    m_gridding.m_nWidth = int(size.x());
    m_gridding.m_nDepth = int(size.y());
    m_fPixelSizeX = pixelSizeX;
    m_fPixelSizeY = pixelSizeY;
}

bool VSL3DScene::IsOutRange(VSLModelPainter* instance) const
{
    const QVector3D mx = instance->m_maxBound;
    const QVector3D mn = instance->m_minBound;
    // Checks both sides in x and y and the top against the build height, plus any supports that
    // reach past the plate's edge.
    return mx.x() > m_boundMax.x() || mn.x() < m_boundMin.x() || mx.y() > m_boundMax.y() ||
           mn.y() < m_boundMin.y() || mx.z() > m_boundMax.z() || SupportsLeaveBoundXY(instance);
}

bool VSL3DScene::LeavesBoundXY(VSLModelPainter* instance) const
{
    return ModelLeavesBoundXY(instance) || SupportsLeaveBoundXY(instance);
}

bool VSL3DScene::ModelLeavesBoundXY(VSLModelPainter* instance) const
{
    const QVector3D mx = instance->m_maxBound;
    const QVector3D mn = instance->m_minBound;
    // Looks only at the model's own box in plan, leaving out height and supports.
    return mx.x() > m_boundMax.x() || mx.y() > m_boundMax.y() || m_boundMin.x() > mn.x() || m_boundMin.y() > mn.y();
}

bool VSL3DScene::SupportsLeaveBoundXY(VSLModelPainter* instance, const QMatrix4x4* moved) const
{
    // A support past the plate's edge is cut there: what stands on it would
    // start in mid-air. The extent is the one of the last finished run; a
    // run in progress owns the support matrix, and slicing waits for it.
    QVector2D lo, hi;
    if (m_jobs.HasSupportJob(instance->m_nNumber) || !instance->SupportExtentXY(lo, hi))
        return false;
    // A caller can pass a matrix to test where the supports would end up under that placement
    // before it is applied.
    if (moved)
        MapPlanBox(*moved, lo, hi);
    return hi.x() > m_boundMax.x() || hi.y() > m_boundMax.y() || lo.x() < m_boundMin.x() || lo.y() < m_boundMin.y();
}

SupportPlate VSL3DScene::FootPlate() const
{
    // A pixel inside the frame: a foot that ends on its last pixel is cut.
    SupportPlate plate;
    plate.bounded = true;
    // Each edge moves in by the pixel size divided by 1000: a pixel size of 50 takes 0.05 off
    // every side. A pixel size of zero or less leaves no margin.
    const float mx = m_fPixelSizeX > 0 ? m_fPixelSizeX / 1000.f : 0.f;
    const float my = m_fPixelSizeY > 0 ? m_fPixelSizeY / 1000.f : 0.f;
    plate.minX = m_boundMin.x() + mx;
    plate.maxX = m_boundMax.x() - mx;
    plate.minY = m_boundMin.y() + my;
    plate.maxY = m_boundMax.y() - my;
    return plate;
}

int VSL3DScene::CountLeavingPlate() const
{
    int n = 0;
    for (VSLModelPainter* p : m_instances)
        n += LeavesBoundXY(p) ? 1 : 0;
    return n;
}

// ---------------------------------------------------------------- supports

SceneOp VSL3DScene::StartSupportJob(VSLModelPainter* instance)
{
    // A pointer that is not the instance registered under its own number is refused, so an
    // instance that was removed cannot start a job.
    if (!instance || m_instances.value(instance->m_nNumber) != instance)
        return SceneOp::NoSelection;
    if (!m_jobs.BeginSupport(instance->m_nNumber))
        return SceneOp::JobRunning;
    // The error is cleared only when nothing is running, so an error from a batch that is still
    // running is kept until that batch has ended.
    if (m_supportStarts.Running() == 0)
        m_strSupportError.clear();
    // Each instance keeps the plate as it was when its job started.
    instance->m_supportPlate = FootPlate();
    // Started a few at a time; the others when running ones end.
    m_supportStarts.Enqueue(instance->m_nNumber);
    if (!StartQueuedSupportWorkers()) {
        StopSupportForLackOfThreads();
        return SceneOp::NoThreads;
    }
    return SceneOp::Done;
}

bool VSL3DScene::StartQueuedSupportWorkers()
{
    // The callbacks find a number's worker thread, cancel its job, and ready its painter before
    // the worker starts.
    return m_supportStarts.StartQueued(
        [this](int n) -> QThread* {
            VSLModelPainter* p = m_instances.value(n);
            return p ? p->m_pSupportThread : nullptr;
        },
        [this](int n) { m_jobs.CancelSupport(n); },
        [this](int n) {
            VSLModelPainter* p = m_instances.value(n);
            p->m_bStopSupport = false;
            p->BeginSupportJob();
        });
}

void VSL3DScene::StopSupportForLackOfThreads()
{
    // TakeQueued empties the queue, so only jobs that never started are cancelled here; running
    // workers finish and report as usual.
    for (int n : m_supportStarts.TakeQueued()) {
        m_jobs.CancelSupport(n);
        // Its worker never ran: a lift applied for it is taken back.
        if (VSLModelPainter* p = m_instances.value(n); p && p->m_bSupportJob)
            p->EndSupportJob();
    }
    m_strSupportError = tr("The system refused the threads support generation needs; it was stopped.");
    qWarning().noquote() << m_strSupportError;
    // Whoever waits for the jobs to end hears that the cancelled ones did.
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit sig_Update();
            emit sig_SupportJobEnded();
        },
        Qt::QueuedConnection);
}

SceneOp VSL3DScene::DeleteSelModelSupports()
{
    if (!m_pSelModelPainter)
        return SceneOp::NoSelection;
    if (m_jobs.IsBusy(m_pSelModelPainter->m_nNumber))
        return SceneOp::JobRunning;
    // Manual columns only: the generated supports go when a rotation or
    // scale is actually applied (the painter's transform), so a refused one
    // keeps them.
    m_pSupportToolPainter = m_pSelModelPainter;
    if (!m_pSelModelPainter->m_vSupportStructures.isEmpty())
        m_pSelModelPainter->RemoveAllSupportSelModel();
    return SceneOp::Done;
}

SceneOp VSL3DScene::RemoveSelModelSupports()
{
    const SceneOp r = DeleteSelModelSupports();
    // Goes on to remove the generated supports only when the manual removal above succeeded.
    if (r == SceneOp::Done && m_pSelModelPainter->m_bHasSupports)
        m_pSelModelPainter->RemoveSupportX();
    return r;
}

SceneOp VSL3DScene::DeleteAllSupports()
{
    // Touches every instance, so any running job refuses the whole call.
    if (m_jobs.AnyJob())
        return SceneOp::JobRunning;
    for (VSLModelPainter* p : qAsConst(m_instances)) {
        if (p->m_bHasSupports)
            p->RemoveSupportX();
        if (!p->m_vSupportStructures.isEmpty())
            p->RemoveAllSupportSelModel();
    }
    return SceneOp::Done;
}

void VSL3DScene::DeSelectSupport(DLPSupportStructure* support)
{
    const int i = m_vSelectedSupports.indexOf(support);
    if (i < 0)
        return;
    m_vSelectedSupports.remove(i);
    support->SetSelected(false);
}

void VSL3DScene::SetIsSupportMode(bool on)
{
    m_bSupportMode = on;
    // Each call removes the front entry, so the loop ends. Switching the mode either way leaves no
    // support selected.
    while (!m_vSelectedSupports.isEmpty())
        DeSelectSupport(m_vSelectedSupports.front());
}

void VSL3DScene::ChangeSupAttachSize(int index)
{
    static const char* const names[3] = {"Cone 25%", "Cone 50%", "Cone 75%"};
    // Indexes outside 0 to 2 are ignored. Both attach names are given the same value.
    if (index < 0 || index > 2)
        return;
    m_strAttachName1 = m_strAttachName2 = QString::fromLatin1(names[index]);
}

void VSL3DScene::ChangeSupDensity(int index)
{
    static const int spacing[3] = {7000, 5000, 2000};
    // Only indexes 0, 1 and 2 pick a spacing; any other index leaves the current spacing as it is.
    if (index < 0 || index > 2)
        return;
    m_nSupportGridSpacing = spacing[index];
}

// ----------------------------------------------------------------- slicing

SceneOp VSL3DScene::StartSliceScene(int xResolution, int yResolution, float dotsPerMmX, float dotsPerMmY,
                                    float layerThickMm, int plateLayers)
{
    // NaN fails every comparison, so each test is written to pass only good values.
    const auto positive = [](float v) { return std::isfinite(v) && v > 0.0f; };
    // Checks the parameters first, then running jobs, then height, and only then claims jobs, so a
    // refused call changes nothing except the slice error text.
    if (!(xResolution > 0 && yResolution > 0 && positive(dotsPerMmX) && positive(dotsPerMmY) &&
          positive(layerThickMm) && plateLayers >= 0))
        return SceneOp::BadParameters;
    if (m_jobs.AnyJob() || IsWritingPrintFile())
        return SceneOp::JobRunning;
    m_strSliceError = TooTallProblem(layerThickMm, plateLayers);
    if (!m_strSliceError.isEmpty()) {
        qWarning().noquote() << m_strSliceError;
        return SceneOp::TooTall;
    }
    QVector<int> numbers;
    numbers.reserve(m_instances.size());
    for (auto it = m_instances.cbegin(); it != m_instances.cend(); ++it)
        numbers.append(it.key());
    if (!m_jobs.BeginSlice(numbers))
        return SceneOp::JobRunning;

    // The island flag is copied for this run, so changing m_bCountSliceIslands while it runs does
    // not change how its result is read.
    m_bSliceIslandsCounted = m_bCountSliceIslands;
    for (VSLModelPainter* p : qAsConst(m_instances))
        p->m_bCheckSliceIslands = m_bCountSliceIslands;
    m_nXResolution = xResolution;
    m_nYResolution = yResolution;
    m_fDotsPermmX = dotsPerMmX;
    m_fDotsPermmY = dotsPerMmY;
    m_fLayerThick = layerThickMm;
    m_nPlateLayers = plateLayers;
    {
        QMutexLocker lock(m_pSceneMutex);
        m_modelSliceLayers.clear();
        // The extents start inverted, max at (-xRes, -yRes) and min at (xRes, yRes), so the first
        // sliced point replaces both; with an xResolution of 1920, max x starts at -1920.
        m_sliceMaxPt = QPointF(-xResolution, -yResolution);
        m_sliceMinPt = QPointF(xResolution, yResolution);
    }
    if (numbers.isEmpty()) {
        // No worker will ever signal; announce the empty result instead of
        // leaving the caller busy.
        QMetaObject::invokeMethod(this, [this] { emit sig_SliceSceneDone(m_modelSliceLayers.size()); },
                                  Qt::QueuedConnection);
        return SceneOp::Done;
    }
    // Every instance is queued, and StartQueuedSliceWorkers starts as many as the queue allows;
    // the others start as running ones end.
    for (int n : qAsConst(numbers))
        m_sliceStarts.Enqueue(n);
    if (!StartQueuedSliceWorkers()) {
        StopSliceForLackOfThreads(tr("The system refused the threads slicing needs; nothing was sliced."));
        return SceneOp::NoThreads;
    }
    return SceneOp::Done;
}

int VSL3DScene::MaxRunningSliceWorkers()
{
    // Each running thread costs the process a file handle and a stack; the
    // instances of one model take their turns on its mesh anyway.
    return qBound(2, QThread::idealThreadCount(), 16);
}

bool VSL3DScene::StartQueuedSliceWorkers()
{
    return m_sliceStarts.StartQueued(
        [this](int n) -> QThread* {
            VSLModelPainter* p = m_instances.value(n);
            return p ? p->m_pSliceThread : nullptr;
        },
        [this](int n) { m_jobs.CancelSlice(n); },
        // A stop asked of its last run does not carry over to this one.
        [this](int n) {
            if (VSLModelPainter* p = m_instances.value(n))
                p->m_bStopSlice = false;
        });
}

QString VSL3DScene::ModelWithoutArea() const
{
    // Names only the first instance found with no enclosed area. Without a model it names no file.
    for (VSLModelPainter* p : m_instances)
        if (!p->m_bSliceModelEnclosesArea)
            return tr("The model %1 encloses no region in any layer: its faces make a surface without thickness, "
                      "cancel one another out, or enclose less than a micrometre. Only its supports would print. "
                      "Repair the model or remove it from the plate.")
                .arg(p->m_pModel ? QFileInfo(p->m_pModel->m_strFileName).fileName() : QString());
    return QString();
}

void VSL3DScene::StopSliceForLackOfThreads(const QString& why)
{
    // Workers that are already running go on, and when the last of them ends OnSliceJobDone finds
    // this error, clears the layers and reports 0.
    for (int n : m_sliceStarts.TakeQueued())
        m_jobs.CancelSlice(n);
    m_strSliceError = why;
    qWarning().noquote() << m_strSliceError;
}

QString VSL3DScene::TooTallProblem(float layerThickMm, int plateLayers) const
{
    if (m_instances.isEmpty())
        return QString();
    // Starts below any height, so the first instance's top becomes the highest so far.
    float top = -std::numeric_limits<float>::infinity();
    for (VSLModelPainter* p : m_instances)
        top = std::max(top, p->m_maxBound.z());
    // The count re-save and conversion judge a print file by, so that every
    // plate sliced here is taken again for this printer.
    const double needed = double(contour::LayerPlanes::CountBelow(layerThickMm, top)) + plateLayers;
    const double holds = double(contour::LayerPlanes::CountBelow(layerThickMm, m_boundMax.z()));
    if (needed <= holds)
        return QString();
    // No thickness helps a plate taller than the printer.
    if (top > m_boundMax.z())
        return tr("The plate is %1 mm tall, more than the printer's build height of %2 mm. Scale the model down.")
            .arg(double(top), 0, 'f', 2)
            .arg(double(m_boundMax.z()));
    return tr("The plate needs %1 layers of %2 mm, but the printer's build height of %3 mm holds %4. "
              "Scale the model down or choose a thicker layer.")
        .arg(needed, 0, 'f', 0)
        .arg(double(layerThickMm))
        .arg(double(m_boundMax.z()))
        .arg(holds, 0, 'f', 0);
}

// ------------------------------------------------------------- print files

QStringList VSL3DScene::SourceFiles() const
{
    // Lists one file per model, however many instances it has, and skips models without a file
    // name, such as ones built from triangles read elsewhere.
    QStringList files;
    for (const VSLModel3D* m : qAsConst(m_models))
        if (!m->m_strFileName.isEmpty())
            files << m->m_strFileName;
    return files;
}

// Gathers everything a print file writer needs. The job's writing handle keeps
// m_nPrintFilesWriting raised until the last copy of the job is destroyed, which is when its
// deleter lowers the count again.
ScenePrintJob VSL3DScene::BeginPrintJob(bool withPlateTriangles)
{
    ScenePrintJob job;
    PrintJobInput& input = job.input;
    {
        // Slice workers append under this mutex.
        QMutexLocker lock(m_pSceneMutex);
        input.modelLayers = m_modelSliceLayers;
        if (!m_supportSliceLayers.isEmpty())
            input.supportLayers = m_supportSliceLayers;
    }
    input.machineCode = m_nMachineCode;
    input.machineName = m_strMachineName;
    input.imageRotate = m_bImageRotate;
    input.preview = m_previewImage;
    input.previewLarge = m_previewImageLarge;
    input.saveFileName = m_strSaveFileName;
    input.sourceFiles = SourceFiles();
    input.sliceXResolution = m_nXResolution;
    input.sliceYResolution = m_nYResolution;
    input.layerThicknessMm = m_fLayerThick;
    input.buildHeightMm = m_boundMax.z();
    if (withPlateTriangles) {
        for (VSLModelPainter* p : qAsConst(m_instances))
            input.plateTriangles += p->GetRealTriangles();
        for (VSLModelPainter* p : qAsConst(m_instances))
            input.plateSupports.push_back(p->PlacedSupports());
    }
    ++m_nPrintFilesWriting;
    std::atomic<int>* writing = &m_nPrintFilesWriting;
    // The shared pointer holds no object; it exists only for its deleter, which runs once when the
    // last copy of the handle goes.
    job.writing = std::shared_ptr<void>(nullptr, [writing](void*) { --*writing; });
    return job;
}

void VSL3DScene::RunOnSceneThread(std::function<void()> const& fn)
{
    // Called on the scene's own thread, fn runs directly, because a blocking queued call to an
    // object in the current thread would deadlock.
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    // Held for the whole call, so that callers on other threads hand over one at a time and none
    // of them overwrites another's pending function.
    std::lock_guard<std::mutex> one(m_handOverCall);
    {
        std::lock_guard<std::mutex> lock(m_handOver);
        m_handedOver = &fn;
    }
    // Blocks until the scene's thread has run the slot. fn is a reference to the caller's
    // function, which stays alive for exactly as long as this call blocks.
    QMetaObject::invokeMethod(this, "slot_RunHandedOver", Qt::BlockingQueuedConnection);
    // What fn wrote is the caller's to read once the scene's thread let go.
    std::lock_guard<std::mutex> lock(m_handOver);
    m_handedOver = nullptr;
}

void VSL3DScene::slot_RunHandedOver()
{
    // Runs the handed-over function under the same lock that RunOnSceneThread takes to clear the
    // pointer, so the pointer is never cleared while the function runs.
    std::lock_guard<std::mutex> lock(m_handOver);
    if (m_handedOver)
        (*m_handedOver)();
}

int VSL3DScene::generatePrintableData(ST_MachinePara& para, QString path)
{
    ScenePrintJob job;
    // Only the snapshot is taken on the scene's thread. Writing the file runs on the calling
    // thread, and the job is destroyed when this function returns, which lowers the writing count.
    RunOnSceneThread([&] {
        // Only the vector file of code 120 needs the plate's triangles.
        job = BeginPrintJob(m_nMachineCode == 120);
        m_nPixelBits = 4;
        m_nPrintLayerCount = job.input.modelLayers->size();
    });
    return PrintFile::generatePrintableData(job.input, para, path);
}

int VSL3DScene::generatePrintableData_VXS(ST_MachinePara& para, QString path)
{
    ScenePrintJob job;
    RunOnSceneThread([&] {
        // The VXS path takes no plate triangles and does not update m_nPrintLayerCount.
        job = BeginPrintJob(false);
        m_nPixelBits = 4;
    });
    return PrintFile::generatePrintableData_VXS(job.input, para, path);
}

int VSL3DScene::generatePrintableData_VXT(ST_MachinePara& para, QString path)
{
    ScenePrintJob job;
    RunOnSceneThread([&] {
        // The VXT path always takes the plate triangles and supports, and unlike the two writers
        // above it leaves m_nPixelBits as it was.
        job = BeginPrintJob(true);
        m_nPrintLayerCount = job.input.modelLayers->size();
    });
    return PrintFile::generatePrintableData_VXT(job.input, para, path);
}
