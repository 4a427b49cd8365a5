// Assigning a guide channel to a channel by hand: the current mapping, a
// search among the playlist's guide channels, and a way back to none.
import { useEffect, useRef, useState } from 'react';
import { api, errorText } from '../../api';
import { useAppStore } from '../../store/hooks';
import { emitPageEvent, PAGE_EVENTS } from '../../store/page';
import { store } from '../../store/store';
import type { DialogChannel } from './channelOfDetail';
import { ModalWindow } from './ModalWindow';

const TITLE = 'Attribuer un EPG';
export const EPG_SEARCH_DELAY_MS = 200;
const SEARCH_LIMIT = 80;

export interface EpgMapping {
  sourceId: string;
  channelId: string;
  manual: boolean;
  name: string | null;
}

export interface EpgChannelHit {
  sourceId: string;
  channelId: string;
  name: string;
  icon: string | null;
  sourceName: string;
}

const text = (v: unknown) => (typeof v === 'string' ? v : null);

// Reads the core's answers defensively: a malformed one counts as nothing.
export function mappingOf(value: unknown): EpgMapping | null {
  if (!value || typeof value !== 'object') return null;
  const m = value as Record<string, unknown>;
  const sourceId = text(m.sourceId);
  const channelId = text(m.channelId);
  if (!sourceId || !channelId) return null;
  return { sourceId, channelId, manual: m.manual === true, name: text(m.name) };
}

export function hitsOf(value: unknown): EpgChannelHit[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((v) => {
    const h = (v ?? {}) as Record<string, unknown>;
    const sourceId = text(h.sourceId);
    const channelId = text(h.channelId);
    if (!sourceId || !channelId) return [];
    return [{ sourceId, channelId, name: text(h.name) ?? channelId, icon: text(h.icon), sourceName: text(h.sourceName) ?? '' }];
  });
}

export function mappingLine(m: EpgMapping): string {
  return 'Actuellement associé à ' + (m.name || m.channelId) + (m.manual ? ' (manuel)' : ' (automatique)');
}

export function EpgMappingDialog({ channel, onClose, onSaved }: { channel: DialogChannel; onClose: () => void; onSaved: () => void }) {
  const currentPlaylist = useAppStore((s) => s.playlistId);
  const playlistId = channel.playlistId ?? currentPlaylist;
  const [mapping, setMapping] = useState<EpgMapping | null>(null);
  const [search, setSearch] = useState(channel.name);
  const [hits, setHits] = useState<EpgChannelHit[] | null>(null);
  const [busy, setBusy] = useState(false);
  const asked = useRef(0);

  useEffect(() => {
    let live = true;
    api.getEpgMapping(channel.id).then(
      (m) => live && setMapping(mappingOf(m)),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [channel.id]);

  // The search goes out once typing pauses; only the newest answer is shown.
  useEffect(() => {
    const n = ++asked.current;
    const timer = setTimeout(() => {
      if (!playlistId) {
        setHits([]);
        return;
      }
      api.listEpgChannels(playlistId, search, SEARCH_LIMIT).then(
        (answer) => n === asked.current && setHits(hitsOf(answer)),
        () => n === asked.current && setHits([]),
      );
    }, EPG_SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [playlistId, search]);

  const save = async (sourceId: string | null, epgChannelId: string | null) => {
    if (busy) return;
    setBusy(true);
    try {
      await api.setEpgMapping(channel.id, sourceId, epgChannelId);
    } catch (e) {
      store.getState().toast(TITLE, errorText(e), 'error');
      setBusy(false);
      return;
    }
    // The guide views ask for this channel's programmes again.
    emitPageEvent(PAGE_EVENTS.epgMapped, channel.id);
    onSaved();
    onClose();
  };

  const head = mapping && (
    <div className="epg-mapping-current">
      <span>{mappingLine(mapping)}</span>
      <button className="btn" disabled={busy} onClick={() => void save(null, null)}>
        Retirer l'association
      </button>
    </div>
  );

  return (
    <ModalWindow screen="epg-mapping" size="md" title={TITLE} subtitle={channel.name} onClose={onClose}>
      <div className="epg-mapping">
        {head}
        <input
          className="dialog-input"
          type="search"
          autoFocus
          placeholder="Rechercher une chaîne EPG…"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        {hits !== null && hits.length === 0 && (
          <p className="form-note epg-mapping-empty">Aucune chaîne EPG trouvée. Vérifiez que l'EPG est chargé (Paramètres → Liste → EPG).</p>
        )}
        {hits !== null && hits.length > 0 && (
          <ul className="epg-hits">
            {hits.map((h) => (
              <li key={`${h.sourceId}\u0000${h.channelId}`}>
                <button className="epg-hit" disabled={busy} data-id={h.channelId} onClick={() => void save(h.sourceId, h.channelId)}>
                  {h.icon ? <img className="epg-hit-icon" src={h.icon} alt="" width={40} height={30} /> : <span className="epg-hit-icon" />}
                  <span className="epg-hit-text">
                    <strong>{h.name}</strong>
                    <small>{h.channelId + ' · ' + h.sourceName}</small>
                  </span>
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
    </ModalWindow>
  );
}
