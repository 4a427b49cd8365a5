// Sub-page "epg": the playlist's guide sources (acting at once) and its
// channel matching switches (saved with the working copy).
import { CalendarClock, Link, Plus, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { api, errorText, openDialog } from '../../../api';
import { SettingGroup, SettingRow, SwitchControl } from '../../../components/controls';
import { store } from '../../../store/store';
import type { PlaylistPageData } from './usePlaylistPage';
import { epgSourceLine, epgSourceRemovable, prefOf, withPref } from './workingCopy';

function failed(title: string) {
  return (e: unknown) => void store.getState().toast(title, errorText(e), 'error');
}

export function EpgTab({ data }: { data: PlaylistPageData }) {
  const { copy, setCopy, facts, loadSources } = data;
  const [address, setAddress] = useState('');
  const id = copy.id;

  const refreshGuide = () => api.refreshEpg(id).catch(failed('EPG'));

  const addAddress = async () => {
    const url = address.trim();
    if (!url) return;
    try {
      await api.addEpgSource(id, 'EPG personnalisé', url, null);
      setAddress('');
      await loadSources();
      void refreshGuide();
    } catch (e) {
      failed('EPG')(e);
    }
  };

  const addFile = async () => {
    try {
      const picked = await openDialog({ multiple: false, filters: [{ name: 'XMLTV', extensions: ['xml', 'gz', 'xmltv'] }] });
      const path = Array.isArray(picked) ? picked[0] : picked;
      if (!path) return;
      await api.addEpgSource(id, 'Fichier XMLTV', null, path);
      await loadSources();
      void refreshGuide();
    } catch (e) {
      failed('EPG')(e);
    }
  };

  const switchSource = (sourceId: string, enabled: boolean) =>
    api.updateEpgSource(sourceId, { enabled }).then(loadSources, failed('EPG'));
  const removeSource = (sourceId: string) => api.removeEpgSource(sourceId).then(loadSources, failed('EPG'));

  const pref = (key: string, fallback: boolean) => {
    const v = prefOf(copy, key);
    return typeof v === 'boolean' ? v : fallback;
  };

  return (
    <>
      <SettingGroup
        title="Sources EPG"
        icon={<CalendarClock size={18} />}
        extra={
          <button
            className="btn"
            onClick={() =>
              void api.refreshEpg(id).then(() => store.getState().toast("Mise à jour de l'EPG lancée", '', 'info'), failed('EPG'))
            }
          >
            Mettre à jour l'EPG
          </button>
        }
      >
        {facts.sources.map((s) => (
          <SettingRow key={s.id} title={s.name} description={s.url || s.filePath || ''} note={epgSourceLine(s)} className="epg-source-row">
            <SwitchControl checked={s.enabled} label={`Activer ${s.name}`} onChange={(on) => void switchSource(s.id, on)} />
            {epgSourceRemovable(s.id) && (
              <button className="icon-btn" title="Supprimer la source" aria-label="Supprimer la source" onClick={() => void removeSource(s.id)}>
                <Trash2 size={16} />
              </button>
            )}
          </SettingRow>
        ))}
      </SettingGroup>
      <SettingGroup title="Ajouter une source XMLTV" icon={<Plus size={18} />}>
        <div className="settings-row epg-add">
          <input
            className="settings-input wide"
            type="url"
            placeholder="https://exemple.com/guide.xml.gz"
            aria-label="Adresse du guide XMLTV"
            value={address}
            onChange={(e) => setAddress(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') void addAddress();
            }}
          />
          <button className="btn btn-primary" onClick={() => void addAddress()}>
            Ajouter
          </button>
          <button className="btn" onClick={() => void addFile()}>
            Fichier…
          </button>
        </div>
      </SettingGroup>
      <SettingGroup title="Association des chaînes" icon={<Link size={18} />}>
        {copy.kind === 'xtream' && (
          <SettingRow title="EPG du fournisseur (xmltv.php)" description="Utilise le guide fourni par le serveur Xtream.">
            <SwitchControl checked={pref('providerEpgEnabled', true)} label="EPG du fournisseur" onChange={(on) => setCopy(withPref(copy, 'providerEpgEnabled', on))} />
          </SettingRow>
        )}
        <SettingRow
          title="Correspondance approximative"
          description="Associe les chaînes par nom en ignorant les préfixes pays et les tags de qualité quand l'identifiant EPG est absent."
        >
          <SwitchControl checked={pref('epgFuzzyMatching', true)} label="Correspondance approximative" onChange={(on) => setCopy(withPref(copy, 'epgFuzzyMatching', on))} />
        </SettingRow>
        <SettingRow
          title="Associations manuelles"
          description="Faites un clic droit sur une chaîne dans le guide → « Attribuer un EPG » pour choisir la chaîne EPG correspondante."
        />
      </SettingGroup>
    </>
  );
}
