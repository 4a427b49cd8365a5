// The recordings screen: the recordings of one status, or the keyword rules
// that schedule recordings from the guide.
import { FolderOpen, Trash2 } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { api, errorText, type AppInfo, type Recording } from '../../api';
import { useAppStore } from '../../store/hooks';
import { emitPageEvent, PAGE_EVENTS } from '../../store/page';
import { store } from '../../store/store';
import {
  cancelRecording,
  checkedMessage,
  createdMessage,
  deleteRecording,
  freeSpaceText,
  isListStatus,
  LISTS,
  newRule,
  playRecording,
  recordingLine,
  recordingsOf,
  ruleLine,
  stopRecording,
  type ListStatus,
  type PickedChannel,
  type Rule,
} from './recordings';

export function RecordingsScreen({ status }: { status?: string } = {}) {
  const section = useAppStore((s) => s.liveSection) as { status?: string };
  const current = status ?? section.status ?? 'scheduled';
  const [info, setInfo] = useState<AppInfo | null>(null);
  useEffect(() => {
    let live = true;
    api.appInfo().then(
      (i) => live && setInfo(i),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [current]);
  return (
    <section className="content recordings-screen" data-screen="recordings" data-status={current}>
      {isListStatus(current) ? <RecordingList status={current} info={info} /> : <RecordingRules info={info} />}
    </section>
  );
}

function FreeSpace({ info }: { info: AppInfo | null }) {
  if (!info) return null;
  return <span className="rec-tag">{freeSpaceText(info.freeSpaceBytes)}</span>;
}

function RecordingList({ status, info }: { status: ListStatus; info: AppInfo | null }) {
  const recordings = useAppStore((s) => s.recordings);
  useEffect(() => {
    const reload = () => void store.getState().reloadRecordings();
    reload();
    const timer = setInterval(reload, 5000);
    return () => clearInterval(timer);
  }, [status]);
  const shown = recordingsOf(status, recordings);
  const { heading, subheading } = LISTS[status];
  return (
    <div className="rec-page">
      <header className="rec-head">
        <div>
          <h2>{heading}</h2>
          <p className="rec-sub">{subheading}</p>
        </div>
        {info && (
          <div className="rec-head-actions">
            <FreeSpace info={info} />
            <button className="btn" onClick={() => api.openPath(info.recordingsDir).catch((e) => store.getState().toast('Dossier', errorText(e), 'error'))}>
              Ouvrir le dossier
            </button>
          </div>
        )}
      </header>
      {shown.length === 0 ? (
        <div className="rec-empty">
          <strong>Aucun enregistrement</strong>
          <p>Utilisez le menu contextuel d'une chaîne ou d'un programme pour enregistrer.</p>
        </div>
      ) : (
        <ul className="rec-list">
          {shown.map((r) => (
            <RecordingRow key={r.id} r={r} />
          ))}
        </ul>
      )}
    </div>
  );
}

function RecordingRow({ r }: { r: Recording }) {
  return (
    <li className="rec-row" data-id={r.id} data-status={r.status}>
      <span className={`recording-dot recording-dot-${r.status}`} />
      {r.poster && <img className="rec-poster" src={r.poster} alt="" width={48} height={36} />}
      <div className="rec-text">
        <div className="rec-title">{r.title}</div>
        <div className="rec-line">{recordingLine(r)}</div>
      </div>
      <div className="rec-actions">
        {r.status === 'completed' && (
          <>
            <button className="btn btn-primary" onClick={() => playRecording(r)}>
              Lire
            </button>
            <button className="btn rec-icon" title="Afficher dans l'explorateur" onClick={() => void api.revealInExplorer(r.outputPath)}>
              <FolderOpen size={16} />
            </button>
          </>
        )}
        {r.status === 'recording' && (
          <button className="btn rec-danger" onClick={() => void stopRecording(r)}>
            Arrêter
          </button>
        )}
        {r.status === 'scheduled' && (
          <button className="btn" onClick={() => void cancelRecording(r)}>
            Annuler
          </button>
        )}
        <button className="btn rec-icon" title="Supprimer" onClick={() => void deleteRecording(r)}>
          <Trash2 size={16} />
        </button>
      </div>
    </li>
  );
}

type Picker = null | 'rule' | 'time';

export function RecordingRules({ info }: { info: AppInfo | null }) {
  const [rules, setRules] = useState<Rule[]>([]);
  const [keyword, setKeyword] = useState('');
  const [titleOnly, setTitleOnly] = useState(true);
  const [channel, setChannel] = useState<PickedChannel | null>(null);
  const [picker, setPicker] = useState<Picker>(null);
  const rulesRef = useRef<Rule[]>([]);

  useEffect(() => {
    let live = true;
    api.listRecordingRules().then(
      (list) => {
        if (live && Array.isArray(list)) {
          rulesRef.current = list as Rule[];
          setRules(list as Rule[]);
        }
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  const save = useCallback(async (list: Rule[]) => {
    rulesRef.current = list;
    setRules(list);
    await api.saveRecordingRules(list);
  }, []);

  const create = async () => {
    if (!keyword.trim()) return;
    const rule = newRule(keyword, channel, titleOnly);
    setKeyword('');
    setChannel(null);
    try {
      await save([...rulesRef.current, rule]);
      const n = await api.applyRecordingRules();
      store.getState().toast('Règle créée', createdMessage(Number(n) || 0), 'success');
    } catch (e) {
      store.getState().toast('Règle', errorText(e), 'error');
    }
    await store.getState().reloadRecordings();
  };

  const check = async () => {
    try {
      const n = await api.applyRecordingRules();
      store.getState().toast('Vérification terminée', checkedMessage(Number(n) || 0), 'success');
    } catch (e) {
      store.getState().toast('Vérification', errorText(e), 'error');
    }
    await store.getState().reloadRecordings();
  };

  const saveOrWarn = (list: Rule[]) => save(list).catch((e) => store.getState().toast('Règle', errorText(e), 'error'));

  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'Enter') void create();
  };

  return (
    <div className="rec-page rec-rules" data-screen="recording-rules">
      <header className="rec-head">
        <div>
          <h2>Règles de programmation</h2>
          <p className="rec-sub">Enregistrement automatique de la TV en direct à partir de mots-clés du guide.</p>
        </div>
        <div className="rec-head-actions">
          <FreeSpace info={info} />
        </div>
      </header>
      <div className="rec-group">
        <div className="rec-group-head">
          <h3>Créer une règle</h3>
          <button className="btn" onClick={() => setPicker('time')}>
            Enregistrer par heure
          </button>
        </div>
        <div className="rec-rule-form">
          <input
            className="rec-keyword"
            value={keyword}
            placeholder={'Titre du programme ou mot-clé (ex. "Journal", "Ligue 1")'}
            onChange={(e) => setKeyword(e.target.value)}
            onKeyDown={onKey}
          />
          <button className="btn rec-channel-btn" onClick={() => setPicker('rule')}>
            {channel ? channel.name : 'Options'}
          </button>
          <button className="btn" onClick={() => void check()}>
            Vérifier maintenant
          </button>
          <button className="btn btn-primary" onClick={() => void create()}>
            Créer la règle
          </button>
        </div>
        <div className="rec-rule-note">
          <span>Les règles sont réexécutées à chaque mise à jour du guide. Chaque programme correspondant est ajouté dans « Planifié ».</span>
          <label className="rec-switch">
            <input type="checkbox" checked={titleOnly} onChange={(e) => setTitleOnly(e.target.checked)} />
            Titre uniquement
          </label>
        </div>
      </div>
      <div className="rec-group">
        <h3>Règles actives</h3>
        {rules.length === 0 ? (
          <p className="rec-sub">Aucune règle pour le moment.</p>
        ) : (
          <ul className="rec-list">
            {rules.map((rule) => (
              <li className="rec-row rec-rule" key={rule.id} data-id={rule.id}>
                <div className="rec-text">
                  <div className="rec-title">{'« ' + rule.keyword + ' »'}</div>
                  <div className="rec-line">{ruleLine(rule)}</div>
                </div>
                <div className="rec-actions">
                  <input
                    type="checkbox"
                    className="rec-rule-enabled"
                    checked={rule.enabled !== false}
                    onChange={(e) =>
                      void saveOrWarn(rulesRef.current.map((x) => (x.id === rule.id ? { ...x, enabled: e.target.checked } : x)))
                    }
                  />
                  <button className="btn rec-icon" title="Supprimer" onClick={() => void saveOrWarn(rulesRef.current.filter((x) => x.id !== rule.id))}>
                    <Trash2 size={16} />
                  </button>
                </div>
              </li>
            ))}
          </ul>
        )}
      </div>
      {picker && (
        <ChannelPicker
          title={picker === 'time' ? 'Enregistrer par heure : choisir la chaîne' : undefined}
          onClose={() => setPicker(null)}
          onPick={(c) => {
            setPicker(null);
            if (picker === 'rule') setChannel(c);
            else if (c) emitPageEvent(PAGE_EVENTS.schedule, c);
          }}
        />
      )}
    </div>
  );
}

export function ChannelPicker({
  title,
  onPick,
  onClose,
}: {
  title?: string;
  onPick: (c: PickedChannel | null) => void;
  onClose: () => void;
}) {
  const playlistId = useAppStore((s) => s.playlistId);
  const [search, setSearch] = useState('');
  const [rows, setRows] = useState<PickedChannel[]>([]);
  const asked = useRef(0);
  useEffect(() => {
    const n = ++asked.current;
    const timer = setTimeout(() => {
      api.getLiveChannels({ playlistId, search, limit: 80, withEpg: false }).then(
        (page) => {
          if (n === asked.current && page && Array.isArray(page.items)) setRows(page.items as PickedChannel[]);
        },
        () => {},
      );
    }, 150);
    return () => clearTimeout(timer);
  }, [playlistId, search]);
  useEffect(() => {
    store.getState().pushModal(1);
    return () => store.getState().pushModal(-1);
  }, []);
  return (
    <div className="modal-backdrop" data-screen="channel-picker" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div className="modal rec-picker" onKeyDown={(e) => e.key === 'Escape' && onClose()}>
        <h3>{title ?? 'Choisir une chaîne'}</h3>
        <input autoFocus className="rec-keyword" placeholder="Rechercher une chaîne" value={search} onChange={(e) => setSearch(e.target.value)} />
        <ul className="rec-picker-list">
          <li>
            <button className="rec-pick" onClick={() => onPick(null)}>
              Toutes les chaînes
            </button>
          </li>
          {rows.map((c) => (
            <li key={c.id}>
              <button className="rec-pick" data-id={c.id} onClick={() => onPick(c)}>
                {typeof c.logo === 'string' && c.logo ? <img className="rec-logo" src={c.logo} alt="" width={40} height={30} /> : <span className="rec-logo" />}
                <span className="rec-pick-name">{c.name}</span>
                <span className="rec-pick-group">{String(c.groupName ?? '')}</span>
              </button>
            </li>
          ))}
        </ul>
      </div>
    </div>
  );
}
